// The game's icon: the two towers with a plane under the sight, cut out of
// the play field as the game itself draws it.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

struct IconImage {
  int size = 0;               // width and height in pixels
  std::vector<uint8_t> rgba;  // size x size pixels, row by row, 4 bytes each
};

inline constexpr int kSmallestIcon = 8;
inline constexpr int kLargestIcon = 1024;

// The icon at `size` pixels square (kSmallestIcon to kLargestIcon), with
// rounded transparent corners.
IconImage DrawIcon(int size);

// The cut-out itself, unscaled: one palette index per pixel of the play
// field, rows of kIconCutWidth, and how tall the display shows each row
// relative to its width (a 640 x 350 picture shown at 4:3).
inline constexpr int kIconCutWidth = 363;
inline constexpr int kIconCutHeight = 266;
inline constexpr double kRowAspect = 480.0 / 350.0;
inline constexpr double kIconCornerRadius = 0.14;  // of the width
std::vector<uint8_t> IconCut();

}  // namespace vq
