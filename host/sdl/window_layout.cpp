/*
 * Integer arithmetic without state, from window and desktop sizes to places for the picture. The
 * area PictureArea returns is what the enlargement, the letters' scale and SpanAround's target
 * lengths are worked out from; FitWindow stands apart and picks the window's own size.
 */
#include "host/sdl/window_layout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace vq::host {
namespace {

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// a * num / den to the nearest integer, without overflow for window sizes.
int Scaled(int a, int num, int den) {
  // Half the divisor is added to round to nearest; doubling both sides keeps that half whole for
  // an odd `den`.
  return static_cast<int>((int64_t{a} * num * 2 + den) / (int64_t{den} * 2));
}

}  // namespace

PixelRect PictureArea(PixelSize window) {
  const int w = std::max(window.width, 1);
  const int h = std::max(window.height, 1);
  PixelRect area;
  if (int64_t{w} * 3 >= int64_t{h} * 4) {
    // Wider than 4:3: bars left and right.
    area.height = h;
    area.width = std::clamp(Scaled(h, 4, 3), 1, w);
  } else {
    // Taller: bars above and below.
    area.width = w;
    area.height = std::clamp(Scaled(w, 3, 4), 1, h);
  }
  area.x = (w - area.width) / 2;
  area.y = (h - area.height) / 2;
  return area;
}

PixelSize SharpIntermediateSize(PixelSize area) {
  const int kx = std::max(1, CeilDiv(area.width, kPictureSize.width));
  const int ky = std::max(1, CeilDiv(area.height, kPictureSize.height));
  return {kx * kPictureSize.width, ky * kPictureSize.height};
}

SpanCopy SpanAround(int source_length, int target_length, int first, int last) {
  const int common = std::gcd(source_length, target_length);
  if (common == 0) return {};
  // Divided by their gcd, the lengths give the smallest block that is whole on both sides: 700
  // rows shown as 480 share 20, so 35 source rows make 24 target rows, and rows 40..41 give source
  // 35..69, target 24..47.
  const int source_block = source_length / common;
  const int target_block = target_length / common;
  const int first_block = std::clamp(first, 0, source_length - 1) / source_block;
  const int last_block = std::clamp(last, 0, source_length - 1) / source_block;
  const int blocks = last_block - first_block + 1;
  return {{first_block * source_block, blocks * source_block}, {first_block * target_block, blocks * target_block}};
}

PixelSize LetterScale(PixelRect area) {
  const int across = std::max(1, area.width / kPictureSize.width);
  // For an area of 1280 x 960, `across` is 2 and `down` is 1920 * 640 / (350 * 1280) = 2.74, so 3.
  const int down = Scaled(across * std::max(area.height, 1), kPictureSize.width,
                          kPictureSize.height * std::max(area.width, 1));
  return {across, std::max(1, down)};
}

WindowFit FitWindow(int scale, PixelSize usable_desktop) {
  const int by_width = usable_desktop.width / kBaseWindowSize.width;
  const int by_height = usable_desktop.height / kBaseWindowSize.height;
  const int largest = std::min(by_width, by_height);
  const bool reduced = scale > largest;
  if (scale == 0 || reduced) scale = largest;
  if (scale >= 1) return {{kBaseWindowSize.width * scale, kBaseWindowSize.height * scale}, reduced};
  // Below 640 x 480: as large as fits, still 4:3.
  const int width = std::max(4, std::min(usable_desktop.width, Scaled(usable_desktop.height, 4, 3)) / 4 * 4);
  // A width that is a multiple of 4 keeps the ratio exact: a 600 x 400 desktop gives 533, cut to
  // 532, and a height of 399.
  return {{width, width / 4 * 3}, reduced};
}

}  // namespace vq::host
