// The game's icon: the play field's towers, a plane and the sight, in a
// square with transparent rounded corners, at every size a desktop asks for.
#include "art/icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vq {
namespace {

TEST(IconCut, HoldsTheTowersTheirAntennasAPlaneTheSightAndTheGround) {
  const std::vector<uint8_t> cut = IconCut();
  ASSERT_EQ(cut.size(), size_t(kIconCutWidth * kIconCutHeight));
  struct Part {
    const char* what;
    uint8_t colour;
  };
  for (const Part& part : {Part{"tower", 8}, Part{"antenna or plane", 15}, Part{"sight", 4}, Part{"ground", 10},
                           Part{"skyline", 7}})
    EXPECT_NE(std::find(cut.begin(), cut.end(), part.colour), cut.end()) << part.what;
  // Shown at the display's 4:3, the cut-out is square.
  EXPECT_NEAR(kIconCutHeight * kRowAspect / kIconCutWidth, 1.0, 0.01);
}

struct Rgba {
  uint8_t r, g, b, a;
};

Rgba At(const IconImage& icon, int x, int y) {
  const uint8_t* p = &icon.rgba[(size_t(y) * icon.size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

class IconSizes : public ::testing::TestWithParam<int> {};

TEST_P(IconSizes, IsSquareWithRoundedCornersAndTheTowersInTheMiddle) {
  const int size = GetParam();
  const IconImage icon = DrawIcon(size);
  ASSERT_EQ(icon.size, size);
  ASSERT_EQ(icon.rgba.size(), size_t(size) * size * 4);
  for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
    EXPECT_LT(At(icon, x, y).a, 64) << "corner " << x << "," << y;  // the curve's edge, smoothed
  // The edges' middles and the centre are fully covered.
  for (const auto& [x, y] : {std::pair{size / 2, 0}, {0, size / 2}, {size / 2, size / 2}})
    EXPECT_EQ(At(icon, x, y).a, 255) << x << "," << y;
  // Some pixel between the towers' edges shows their grey, lighter than the sky.
  int grey = 0;
  for (int y = size / 4; y < size * 3 / 4; ++y)
    for (int x = size / 4; x < size * 3 / 4; ++x) grey += At(icon, x, y).r >= 0x30;
  EXPECT_GT(grey, size * size / 16);
}

INSTANTIATE_TEST_SUITE_P(DesktopSizes, IconSizes, ::testing::Values(16, 22, 24, 32, 48, 64, 128, 256));

TEST(Icon, RefusesSizesOutsideItsRange) {
  EXPECT_THROW(DrawIcon(kSmallestIcon - 1), std::invalid_argument);
  EXPECT_THROW(DrawIcon(kLargestIcon + 1), std::invalid_argument);
  EXPECT_NO_THROW(DrawIcon(kSmallestIcon));
}

}  // namespace
}  // namespace vq
