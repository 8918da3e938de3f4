// The 8 x 14 character cells' shapes.
#pragma once

#include <array>
#include <cstdint>

namespace vq {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 14;

// Rows top to bottom; bit 7 is the leftmost pixel.
using Glyph = std::array<uint8_t, kGlyphHeight>;

// The glyph of a printable character (blank to "~"); any other code gives the
// blank cell.
const Glyph& GlyphFor(unsigned char c);

}  // namespace vq
