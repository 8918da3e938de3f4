/*
 * Resamples the picture into the area in two passes, driven by tables built once in the
 * constructor. Taps gives each column and row of the area its two source pixels and a weight. Draw
 * uses Reach to turn a changed part into area bounds, has ScaleRow refresh across_ horizontally,
 * then blends pairs of those rows into the target. Since across_ persists between calls, each
 * later part must cover whatever changed in the picture.
 */
#include "host/sdl/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace vq::host {
namespace {

// Red and blue share one multiplication: 255 * 256 fits in 16 bits, so neither spills into the
// other. Weight 0 keeps a's alpha; otherwise alpha becomes 255.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0) return a;
  const uint32_t keep = 256 - weight;
  const uint32_t red_blue = ((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) >> 8 & 0xff00ff;
  const uint32_t green = ((a & 0x00ff00) * keep + (b & 0x00ff00) * weight) >> 8 & 0x00ff00;
  return 0xff000000u | red_blue | green;
}

}  // namespace

PictureScaler::PictureScaler(PixelSize area)
    : area_(area),
      columns_(Taps(kPictureSize.width, area.width)),
      rows_(Taps(kPictureSize.height, area.height)),
      across_(static_cast<size_t>(kPictureSize.height) * area.width) {}

// The centre of each pixel of the area, in the whole-number enlargement:
// between two of its pixels, weighed by the distance, each of them a copy
// of one of the picture's.
std::vector<PictureScaler::Tap> PictureScaler::Taps(int picture_length, int area_length) {
  // Rounded up: 640 pixels across 960 give whole = 2 and enlarged = 1280. Then t = 1 has at = 384,
  // between enlarged pixels 1 and 2, so it takes picture pixels 0 and 1 with weight 128.
  const int64_t whole = std::max<int64_t>(1, (area_length + picture_length - 1) / picture_length);
  const int64_t enlarged = whole * picture_length;
  std::vector<Tap> taps(std::max(area_length, 0));
  for (int t = 0; t < area_length; ++t) {
    // In 256ths of the enlargement's pixels: (t + 1/2) * enlarged / area - 1/2.
    const int64_t at = std::max<int64_t>(0, ((2 * t + 1) * enlarged * 256 / area_length - 256) / 2);
    const int64_t pixel = at / 256;
    // The last enlarged pixel has no neighbour, so it pairs with itself.
    const int64_t next = std::min(pixel + 1, enlarged - 1);
    Tap& tap = taps[t];
    tap.first = static_cast<int>(pixel / whole);
    tap.second = static_cast<int>(next / whole);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint32_t>(at % 256);
  }
  return taps;
}

// Both indices never decrease along taps, so the affected pixels form one run; equal ends mean
// none.
std::pair<int, int> PictureScaler::Reach(const std::vector<Tap>& taps, int first, int last) {
  const auto begin = std::find_if(taps.begin(), taps.end(), [&](const Tap& t) { return t.second >= first; });
  const auto end = std::find_if(begin, taps.end(), [&](const Tap& t) { return t.first > last; });
  return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

void PictureScaler::ScaleRow(const uint32_t* picture, int row, int left, int right) {
  const uint32_t* from = picture + static_cast<size_t>(row) * kPictureSize.width;
  uint32_t* to = across_.data() + static_cast<size_t>(row) * area_.width;
  for (int x = left; x < right; ++x) {
    const Tap& c = columns_[x];
    to[x] = Blend(from[c.first], from[c.second], c.weight);
  }
}

PixelRect PictureScaler::Draw(const uint32_t* picture, const PixelRect& part, uint32_t* target, int pitch) {
  const auto [left, right] = Reach(columns_, part.x, part.x + part.width - 1);
  const auto [top, bottom] = Reach(rows_, part.y, part.y + part.height - 1);
  if (left >= right || top >= bottom) return {};
  // The rows around the part are taken as they were scaled before.
  if (!scaled_whole_) {
    // The first call fills every row, whatever the part, because blending at a part's edge reads
    // rows outside it.
    for (int row = 0; row < kPictureSize.height; ++row) ScaleRow(picture, row, 0, area_.width);
    scaled_whole_ = true;
  } else {
    for (int row = part.y; row < part.y + part.height; ++row) ScaleRow(picture, row, left, right);
  }
  const size_t width = static_cast<size_t>(right - left);
  for (int y = top; y < bottom; ++y) {
    const Tap& r = rows_[y];
    const uint32_t* a = across_.data() + static_cast<size_t>(r.first) * area_.width + left;
    // The pitch counts bytes, so the row offset is added before left, which counts pixels.
    uint32_t* to = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target) + static_cast<size_t>(y) * pitch) + left;
    if (r.weight == 0) {
      std::memcpy(to, a, width * 4);
      continue;
    }
    const uint32_t* b = across_.data() + static_cast<size_t>(r.second) * area_.width + left;
    for (size_t x = 0; x < width; ++x) to[x] = Blend(a[x], b[x], r.weight);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace vq::host
