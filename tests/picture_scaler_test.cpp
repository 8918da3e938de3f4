// The picture enlarged straight into the window's pixels: a part drawn
// alone leaves the window as drawing the whole would, and whole multiples
// copy the pixels as they are.
#include "host/sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vq::host {
namespace {

constexpr int kWidth = kPictureSize.width, kHeight = kPictureSize.height;

struct Window {
  PixelSize size;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(size.width) * size.height);
  int pitch() const { return size.width * 4; }
};

std::vector<uint32_t> RandomPicture(std::mt19937& random) {
  std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight);
  for (uint32_t& p : picture) p = 0xff000000u | (random() & 0xffffff);
  return picture;
}

// Parts changed one after the other, among them the picture's edges and
// corners, a single pixel and a whole row: after each, the window drawn in
// parts is the window drawn whole, pixel for pixel.
TEST(PictureScaler, APartDrawnAloneLeavesTheWindowAsTheWholeWould) {
  const PixelSize areas[] = {{640, 480}, {1280, 960}, {2880, 2160}, {2560, 1920}, {1001, 751}, {320, 240}};
  const PixelRect parts[] = {{0, 0, 1, 1},     {639, 349, 1, 1},  {0, 100, 640, 1}, {313, 17, 40, 60},
                             {1, 1, 638, 348}, {600, 0, 40, 350}, {0, 340, 50, 10}};
  std::mt19937 random(7);
  for (const PixelSize& area : areas) {
    SCOPED_TRACE(testing::Message() << area.width << " x " << area.height);
    std::vector<uint32_t> picture = RandomPicture(random);
    PictureScaler in_parts(area);
    Window drawn{area};
    in_parts.Draw(picture.data(), {0, 0, kWidth, kHeight}, drawn.pixels.data(), drawn.pitch());
    for (const PixelRect& part : parts) {
      for (int y = part.y; y < part.y + part.height; ++y)
        for (int x = part.x; x < part.x + part.width; ++x) picture[y * kWidth + x] = 0xff000000u | (random() & 0xffffff);
      const PixelRect touched = in_parts.Draw(picture.data(), part, drawn.pixels.data(), drawn.pitch());
      EXPECT_GT(touched.width * touched.height, 0);
      PictureScaler whole(area);
      Window expected{area};
      whole.Draw(picture.data(), {0, 0, kWidth, kHeight}, expected.pixels.data(), expected.pitch());
      ASSERT_EQ(drawn.pixels, expected.pixels) << "after " << part.x << "," << part.y << " " << part.width << " x "
                                               << part.height;
    }
  }
}

// Where the area is a whole multiple of the picture each way, every pixel
// is a copy of one of the picture's; where it is not, each pixel of the
// window lies between the two of the picture it stands between.
TEST(PictureScaler, WholeMultiplesCopyThePixelsAndTheRestStaysBetweenNeighbours) {
  std::mt19937 random(11);
  const std::vector<uint32_t> picture = RandomPicture(random);
  Window doubled{{1280, 700}};
  PictureScaler(doubled.size).Draw(picture.data(), {0, 0, kWidth, kHeight}, doubled.pixels.data(), doubled.pitch());
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1280; ++x)
      ASSERT_EQ(doubled.pixels[y * 1280 + x], picture[(y / 2) * kWidth + x / 2]) << x << "," << y;

  // Rows alone filtered: one column of the picture, 350 rows to 480.
  std::vector<uint32_t> column(static_cast<size_t>(kWidth) * kHeight, 0xff000000u);
  for (int y = 0; y < kHeight; ++y) column[y * kWidth] = 0xff000000u | (y % 2 ? 0xff : 0);
  Window tall{{640, 480}};
  PictureScaler(tall.size).Draw(column.data(), {0, 0, kWidth, kHeight}, tall.pixels.data(), tall.pitch());
  int copies = 0;
  for (int y = 0; y < 480; ++y) {
    const uint32_t blue = tall.pixels[y * 640] & 0xff;
    copies += blue == 0 || blue == 0xff;
    EXPECT_EQ(tall.pixels[y * 640] & 0xffffff00u, 0xff000000u) << y;
  }
  EXPECT_GE(copies, 480 / 2) << "half the rows at least are the picture's own, sharp";
}

}  // namespace
}  // namespace vq::host
