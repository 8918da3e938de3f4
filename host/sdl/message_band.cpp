/*
 * Turns lines of UTF-8 text into one block of ARGB pixels. Each line is decoded to code points,
 * then mapped to letters the glyph function can draw, then cut to the room there is. Only when all
 * lines are measured is the band sized and filled with its background, over which the set bits of
 * each glyph are painted.
 */
#include "host/sdl/message_band.h"

#include <algorithm>

namespace vq::host {
namespace {

// A letter as drawn: the character whose cell it takes, raised by some rows.
struct Letter {
  unsigned char c = '?';
  int raised = 0;
};

constexpr char32_t kMiddleDot = 0x00b7;
constexpr int kMiddleDotRaise = 4;  // the full stop's rows, to the middle of the capitals

// The code points of UTF-8 text; a byte that starts no character, or a
// character cut short, is one code point that is shown as "?".
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length, 0 for a byte that cannot lead. The bytes c2 b7
    // have length 2: 2 << 6 | 0x37 is 0xb7, the middle dot.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    bool whole = length > 0 && i + length <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xc0) == 0x80;
      point = point << 6 | (next & 0x3f);
    }
    points.push_back(whole ? point : U'\uFFFD');
    // After a broken character only one byte is skipped, so c3 followed by "A" gives "?" and then
    // "A".
    i += whole ? length : 1;
  }
  return points;
}

std::vector<Letter> Letters(const std::string& text) {
  std::vector<Letter> letters;
  for (const char32_t point : CodePoints(text)) {
    if (point >= 0x20 && point <= 0x7e) {
      letters.push_back({static_cast<unsigned char>(point), 0});
    } else if (point == kMiddleDot) {
      letters.push_back({'.', kMiddleDotRaise});
    } else {
      letters.push_back({});
    }
  }
  return letters;
}

}  // namespace

MessageBand DrawMessageBand(const std::vector<std::string>& lines, GlyphOf glyph, int columns) {
  MessageBand band;
  // Clamped before the cast, as a negative count would become a huge size_t.
  const size_t room = static_cast<size_t>(std::max(columns - 2, 0));
  std::vector<std::vector<Letter>> shown;
  size_t longest = 0;
  for (const std::string& line : lines) {
    std::vector<Letter> letters = Letters(line);
    if (letters.size() > room) letters.resize(room);
    longest = std::max(longest, letters.size());
    shown.push_back(std::move(letters));
  }
  if (shown.empty() || !glyph) return band;
  // With a longest line of 10 letters, two lines make a band of 96 by 36 pixels; a line of 5
  // letters then starts at x = 28.
  band.width = static_cast<int>(longest + 2) * kLetterWidth;
  band.height = static_cast<int>(shown.size()) * kBandLineHeight;
  band.pixels.assign(static_cast<size_t>(band.width) * band.height, kBandColour);
  for (size_t l = 0; l < shown.size(); ++l) {
    const int left = (band.width - static_cast<int>(shown[l].size()) * kLetterWidth) / 2;
    const int top = static_cast<int>(l) * kBandLineHeight + (kBandLineHeight - kLetterHeight) / 2;
    for (size_t i = 0; i < shown[l].size(); ++i) {
      const Letter& letter = shown[l][i];
      const auto& rows = glyph(letter.c);
      for (int r = 0; r < kLetterHeight; ++r) {
        const int y = top + r - letter.raised;
        // A raised dot on the first line starts at y = 2 - 4 = -2, so its top two rows are
        // dropped; on later lines they fall in the margin under the line above.
        if (y < 0) continue;
        for (int b = 0; b < kLetterWidth; ++b)
          if (rows[r] & (0x80 >> b))
            band.pixels[static_cast<size_t>(y) * band.width + left + static_cast<int>(i) * kLetterWidth + b] =
                kLetterColour;
      }
    }
  }
  return band;
}

}  // namespace vq::host
