// The 640 x 350 sixteen-colour picture and the primitives the game draws with.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"
#include "host/pc/pc_palette.h"
#include "platform/pixel_run.h"
#include "platform/real.h"

namespace vq {

using Colour = uint8_t;

inline constexpr int kScreenWidth = host::kScreenWidth;
inline constexpr int kScreenHeight = host::kScreenHeight;

// The displayed colour of each index: the PC display's default palette.
using host::DefaultPalette;
using host::Rgb;

inline constexpr Colour ForegroundColour = 15;

// A coordinate or radius as whole pixels: nearest, halves to even; "Overflow"
// outside -32768 .. 32767.
inline int ConvertCoordinate(const Wide& v) { return RoundToInteger(v); }

// A colour argument as drawn: -1 is the foreground colour, otherwise the low
// eight bits, anything above 15 drawn as 15.
Colour ConvertColour(int colour);

// Direct access to the frame buffer for the drawing code, held for the
// duration of one operation. Marks the display changed only when a pixel
// actually took a new value.
class Canvas {
 public:
  explicit Canvas(host::Display& display) : display_(display), pixels_(display.LockPixels()) {}
  ~Canvas() { display_.UnlockPixels(InOneWord(changed_)); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Colour Get(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
  void Set(int x, int y, Colour c) {
    Colour& p = pixels_[y * kScreenWidth + x];
    if (p != c) changed_.Add(y);
    p = c;
  }
  // Fills x0..x1 of row y (inclusive, already on the screen); tells
  // whether a pixel took a new value.
  bool FillRow(int y, int x0, int x1, Colour c) { return FillBox(x0, y, x1, y, c); }
  // Fills left..right of rows top..bottom (inclusive, already on the
  // screen); tells whether a pixel took a new value.
  bool FillBox(int left, int top, int right, int bottom, Colour c);
  uint8_t* row(int y) { return pixels_ + y * kScreenWidth; }
  // For code that writes through row(): rows first..last took new values.
  void MarkRowsChanged(int first, int last) {
    changed_.Add(first);
    changed_.Add(last);
  }
  void MarkRowsChanged(const host::ChangedRows& rows) { changed_.Add(rows); }

 private:
  // The same rows, put together in a register: passed on as they were
  // written, the two halves would hold up the load of the whole.
  static host::ChangedRows InOneWord(const host::ChangedRows& rows) {
    static_assert(sizeof(host::ChangedRows) == sizeof(uint64_t) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return __builtin_bit_cast(host::ChangedRows, static_cast<uint32_t>(rows.first) |
                                                     uint64_t{static_cast<uint32_t>(rows.last)} << 32);
  }

  // FillBox for runs of at least one Word of pixels.
  template <class Word>
  bool FillRuns(int left, int top, int bottom, size_t n, Colour c);

  host::Display& display_;
  uint8_t* pixels_;
  host::ChangedRows changed_;
};

// Inline, so that a box's changed rows stay in registers up to the display:
// stored in two halves and loaded as one word, they would hold up the load.
[[gnu::always_inline]] inline bool Canvas::FillBox(int left, int top, int right, int bottom, Colour c) {
  // The same word for every row, chosen once.
  const size_t n = static_cast<size_t>(right - left + 1);
  if (n >= 8) return FillRuns<uint64_t>(left, top, bottom, n, c);
  if (n >= 4) return FillRuns<uint32_t>(left, top, bottom, n, c);
  if (n >= 2) return FillRuns<uint16_t>(left, top, bottom, n, c);
  return FillRuns<uint8_t>(left, top, bottom, n, c);
}

template <class Word>
[[gnu::always_inline]] inline bool Canvas::FillRuns(int left, int top, int bottom, size_t n, Colour c) {
  const uint64_t colours = EightOf(c);
  // Kept apart from changed_ until the end, which a pixel's store could
  // otherwise touch as far as the compiler knows.
  host::ChangedRows rows;
  uint8_t* first = row(top) + left;
  for (int y = top; y <= bottom; ++y, first += kScreenWidth) {
    if (pixel_run::Holds<Word>(first, n, colours)) continue;
    pixel_run::Paint<Word>(first, n, colours);
    rows.Add(y);
  }
  changed_.Add(rows);
  return rows.any();
}

class Screen {
 public:
  explicit Screen(host::Display& display) : display_(display) {}

  // Switches to the graphics mode when it is not on yet: every pixel 0.
  // "Illegal function call" when the machine has no such display.
  void EnterGraphicsMode();
  // In the graphics mode every pixel becomes 0. (The text cursor is the text
  // module's; the platform resets it alongside.)
  void ClearScreen();
  // Inline, so that the corners are rounded where the caller worked them
  // out, in registers.
  [[gnu::always_inline]] void FillBox(const Wide& x1, const Wide& y1, const Wide& x2, const Wide& y2, int colour) {
    RequireGraphicsMode();
    const int ax = ConvertCoordinate(x1), ay = ConvertCoordinate(y1);
    const int bx = ConvertCoordinate(x2), by = ConvertCoordinate(y2);
    FillWholeBox(ax, ay, bx, by, colour);
  }
  void DrawCircle(const Wide& cx, const Wide& cy, const Wide& radius, int colour);

  bool GraphicsModeActive() const { return graphics_active_; }
  // Gives the display back: leaves the graphics mode and closes the window.
  void RestoreDisplay();

  host::Display& display() { return display_; }
  // "Illegal function call" unless the graphics mode is on.
  void RequireGraphicsMode() const {
    if (!graphics_active_) FatalError(ErrorCode::IllegalFunctionCall);
  }

 private:
  // The box between two corners given in whole pixels.
  void FillWholeBox(int ax, int ay, int bx, int by, int colour);

  host::Display& display_;
  bool graphics_active_ = false;
};

}  // namespace vq
