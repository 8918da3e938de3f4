// The window's messages as pixels, at the size of the game's own letters:
// each line in the game's 8 x 14 character cells, light on a dark band,
// centred, a line under the other. The window shows the band enlarged by
// whole numbers (LetterScale in window_layout.h), so every letter stays
// sharp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::host {

// The game's character cell of a printable character, rows top to bottom,
// bit 7 the leftmost pixel.
using GlyphOf = const std::array<uint8_t, 14>& (*)(unsigned char);

inline constexpr int kLetterWidth = 8;
inline constexpr int kLetterHeight = 14;
// A line of the band: the letters with two rows of band above and below.
inline constexpr int kBandLineHeight = kLetterHeight + 4;
inline constexpr uint32_t kBandColour = 0xff101018;    // ARGB
inline constexpr uint32_t kLetterColour = 0xffffffff;

struct MessageBand {
  int width = 0;   // in pixels: the longest line and a letter's room on each side
  int height = 0;  // kBandLineHeight a line
  std::vector<uint32_t> pixels;  // ARGB, row by row
};

// The lines in `glyph`'s letters, each cut to `columns` letters (a letter's
// room on each side included). Text is UTF-8: the game's printable
// characters stand as themselves, the middle dot "·" as the full stop
// raised to the middle of the line, anything else as "?".
MessageBand DrawMessageBand(const std::vector<std::string>& lines, GlyphOf glyph, int columns);

}  // namespace vq::host
