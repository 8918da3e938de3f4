#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/font.h"
#include "platform/number_format.h"

namespace vq {
namespace {

constexpr Colour kTextColour = ForegroundColour;
constexpr Colour kCellBackground = 0;
constexpr int kFullRow = kTextColumns + 1;  // the column after a character in column 80
constexpr std::string_view kStreamLineEnd = "\r\n";

// The fit test: an item that does not fit into the rest of the row starts on
// the next one, unless it already starts in column 1.
bool NeedsLineEndFirst(int column, size_t length) {
  return column != 1 && length > static_cast<size_t>(kTextColumns - (column - 1));
}

// Each character's cell as the fourteen words of eight pixels that show it
// in the frame buffer, made once from the font.
using PixelRow = std::array<uint8_t, kGlyphWidth>;
using CellPixels = std::array<uint64_t, kGlyphHeight>;
static_assert(sizeof(PixelRow) == sizeof(uint64_t));
std::array<CellPixels, 256> MakeCellPixels() {
  std::array<CellPixels, 256> cells{};
  for (int c = 0; c < 256; ++c) {
    const Glyph& glyph = GlyphFor(static_cast<unsigned char>(c));
    for (int r = 0; r < kGlyphHeight; ++r) {
      PixelRow pixels{};
      for (int x = 0; x < kGlyphWidth; ++x)
        pixels[x] = (glyph[r] >> (kGlyphWidth - 1 - x)) & 1 ? kTextColour : kCellBackground;
      cells[c][r] = __builtin_bit_cast(uint64_t, pixels);
    }
  }
  return cells;
}
const std::array<CellPixels, 256> kCellPixels = MakeCellPixels();

// Text rows 1..24 (y 0 .. 335) move up one text row; the freed row 24 goes
// black. Row 25 below them is not touched.
void ScrollTextWindow(Canvas& canvas) {
  const size_t moved = static_cast<size_t>((kTextWindowBottom - 1) * kGlyphHeight) * kScreenWidth;
  const size_t band = static_cast<size_t>(kGlyphHeight) * kScreenWidth;
  uint8_t* top = canvas.row(0);
  uint8_t* freed = canvas.row((kTextWindowBottom - 1) * kGlyphHeight);
  const bool changes = std::memcmp(top, top + band, moved) != 0 ||
                       std::any_of(freed, freed + band, [](uint8_t p) { return p != kCellBackground; });
  if (!changes) return;
  std::memmove(top, top + band, moved);
  std::memset(freed, kCellBackground, band);
  canvas.MarkRowsChanged(0, kTextWindowBottom * kGlyphHeight - 1);
}

}  // namespace

bool Text::ToStream() const { return console_.OutputRedirected(); }

void Text::SetTextCursor(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns)
    FatalError(ErrorCode::IllegalFunctionCall);
  // A redirected stream has no grid to move on; only the screen's cursor moves.
  cursor_.Row = static_cast<uint8_t>(row);
  cursor_.Column = static_cast<uint8_t>(column);
}

void Text::PrintText(std::string_view text) { PrintItem(text); }

void Text::PrintLine(std::string_view text) {
  PrintItem(text);
  LineEnd();
}

void Text::PrintNumber(Real value) {
  const auto bits = __builtin_bit_cast(uint32_t, value.value());
  if (number_text_.empty() || bits != number_bits_) {
    number_text_ = FormatNumber(value) + " ";
    number_bits_ = bits;
  }
  PrintItem(number_text_);
}

void Text::LineEnd() {
  if (ToStream()) {
    console_.Write(kStreamLineEnd);
    stream_column_ = 1;
    return;
  }
  if (!screen_.GraphicsModeActive()) {  // no picture to scroll: only the cursor moves
    EndLineOnScreen(nullptr);
    return;
  }
  Canvas canvas(screen_.display());
  EndLineOnScreen(&canvas);
}

void Text::ResetCursor() { cursor_ = TextCursor{}; }

void Text::PrintItem(std::string_view item) {
  if (ToStream()) {
    PrintItemToStream(item);
  } else {
    PrintItemOnScreen(item);
  }
}

void Text::PrintItemOnScreen(std::string_view item) {
  screen_.RequireGraphicsMode();
  if (item.empty()) return;
  Canvas canvas(screen_.display());  // one lock for the whole item
  if (NeedsLineEndFirst(cursor_.Column, item.size())) EndLineOnScreen(&canvas);
  for (const char c : item) {
    if (cursor_.Column == kFullRow) EndLineOnScreen(&canvas);
    PutCharacter(canvas, static_cast<unsigned char>(c));
    ++cursor_.Column;
  }
}

void Text::PrintItemToStream(std::string_view item) {
  if (item.empty()) return;
  std::string bytes;
  bytes.reserve(item.size() + 2 * kStreamLineEnd.size());
  if (NeedsLineEndFirst(stream_column_, item.size())) {
    bytes += kStreamLineEnd;
    stream_column_ = 1;
  }
  for (const char c : item) {
    if (stream_column_ == kFullRow) {
      bytes += kStreamLineEnd;
      stream_column_ = 1;
    }
    bytes += c;
    ++stream_column_;
  }
  console_.Write(bytes);
}

void Text::PutCharacter(Canvas& canvas, unsigned char c) {
  const CellPixels& shown = kCellPixels[c];
  const int x = kGlyphWidth * (cursor_.Column - 1);
  const int y = kGlyphHeight * (cursor_.Row - 1);
  uint8_t* const cell = canvas.row(y) + x;
  // Most often the cell shows the character already: one test for all of it.
  uint64_t differ = 0;
  for (int r = 0; r < kGlyphHeight; ++r) differ |= LoadEight(cell + r * kScreenWidth) ^ shown[r];
  if (differ == 0) return;
  host::ChangedRows rows;
  for (int r = 0; r < kGlyphHeight; ++r) {
    uint8_t* cell_row = cell + r * kScreenWidth;
    const uint64_t pixels = shown[r];
    if (LoadEight(cell_row) == pixels) continue;
    StoreEight(cell_row, pixels);
    rows.Add(y + r);
  }
  canvas.MarkRowsChanged(rows);
}

void Text::EndLineOnScreen(Canvas* canvas) {
  cursor_.Column = 1;
  if (cursor_.Row == kTextRows) cursor_.Row = kTextWindowBottom;
  if (cursor_.Row == kTextWindowBottom) {
    if (canvas) ScrollTextWindow(*canvas);
  } else {
    ++cursor_.Row;
  }
}

}  // namespace vq
