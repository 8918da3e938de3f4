// The picture enlarged sharp straight into the window's own pixels, for the
// software renderer: as if enlarged first by whole numbers with every pixel
// copied alike (to the smallest multiple at least as large as the area) and
// then brought to the area's size with linear filtering, in one step, and
// only for the rows and columns of the window that a change of the picture
// touches. Where the area is a whole multiple of the picture in a direction,
// its pixels are copied as they are.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/sdl/window_layout.h"

namespace vq::host {

class PictureScaler {
 public:
  // For the picture (kPictureSize) shown in an area of `area` pixels.
  explicit PictureScaler(PixelSize area);
  PixelSize area() const { return area_; }

  // Writes the part of the area that shows `part` of `picture` (ARGB, 640
  // pixels a row) into `target`, the area's top left pixel, `pitch` bytes a
  // row; returns that part, in pixels of the area. Drawing the parts that
  // changed gives every pixel exactly as drawing the whole picture.
  PixelRect Draw(const uint32_t* picture, const PixelRect& part, uint32_t* target, int pitch);

 private:
  // A pixel of the area: the two pixels of the picture it takes from, and
  // how much of the second, in 256ths.
  struct Tap {
    int first = 0;
    int second = 0;
    uint32_t weight = 0;
  };
  static std::vector<Tap> Taps(int picture_length, int area_length);
  // The pixels of the area, first and one past the last, that take from the
  // picture's pixels first..last.
  static std::pair<int, int> Reach(const std::vector<Tap>& taps, int first, int last);
  void ScaleRow(const uint32_t* picture, int row, int left, int right);

  PixelSize area_;
  bool scaled_whole_ = false;  // every row of across_ is the picture's
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::vector<uint32_t> across_;  // each of the picture's rows scaled across, area_.width a row
};

}  // namespace vq::host
