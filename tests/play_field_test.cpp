#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/random.h"

namespace vq {
namespace {

class PlayFieldTest : public testing::GameTest {};

TEST_F(PlayFieldTest, TheSkylineIsTheFirstFiftyDrawsTopBeforeLeft) {
  // The blocks as the table of the scene gives them, from a fresh generator.
  RandomGenerator random;
  std::array<std::array<bool, kScreenWidth>, kScreenHeight> grey{};
  for (int block = 0; block < 25; ++block) {
    const Real top = random.NextRandom() * 5 + 305;
    const Real left = random.NextRandom() * 600;
    if (block == 0) {
      EXPECT_FLOAT_EQ(top.value(), 308.5277f);
      EXPECT_FLOAT_EQ(left.value(), 320.0544f);
    }
    for (int y = RoundToInteger(top); y <= 319; ++y)
      for (int x = RoundToInteger(left); x <= RoundToInteger(left + 30); ++x) grey[y][x] = true;
  }
  // Outside the towers' columns every skyline pixel is light grey, and above
  // the skyline the sky is black.
  for (int y = 300; y <= 319; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if ((x >= 260 && x <= 320) || (x >= 340 && x <= 410)) continue;
      ASSERT_EQ(rig.Pixel(x, y), grey[y][x] ? 7 : 0) << x << "," << y;
    }
  // The first block: rows 309 to 319, columns 320 to 350 (320 is the left
  // tower's edge; 321 on is the block).
  EXPECT_EQ(rig.Pixel(335, 309), 7);
  EXPECT_EQ(rig.Pixel(350, 309), 8) << "under the right tower's slab";
}

TEST_F(PlayFieldTest, GroundCoversRows320To325AcrossTheWholeWidth) {
  for (int y = 320; y <= 325; ++y)
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(rig.Pixel(x, y), 10) << x << "," << y;
  EXPECT_EQ(rig.Pixel(0, 326), 0);
}

TEST_F(PlayFieldTest, TowersAreSlabsWithBlackGaps) {
  // Left: 30 slabs 4 high on a pitch of 7 from y = 113; right: 5 high on a
  // pitch of 8 from y = 83. Above the skyline every gap is black.
  for (int y = 100; y <= 319; ++y) {
    const int li = (319 - y) / 7, lrow = (319 - y) % 7;
    const bool left_slab = li < 30 && lrow < 4;
    const int ri = (319 - y) / 8, rrow = (319 - y) % 8;
    const bool right_slab = ri < 30 && rrow < 5;
    if (y < 305) {
      ASSERT_EQ(rig.Pixel(270, y), left_slab ? 8 : 0) << "left tower at y " << y;
      ASSERT_EQ(rig.Pixel(400, y), right_slab ? 8 : 0) << "right tower at y " << y;
    } else {
      // The skyline may stand in the gaps here; the slabs are on top of it.
      if (left_slab) {
        ASSERT_EQ(rig.Pixel(270, y), 8);
      }
      if (right_slab) {
        ASSERT_EQ(rig.Pixel(400, y), 8);
      }
    }
  }
  for (int y : {113, 319}) {
    EXPECT_EQ(rig.Pixel(260, y), 8);
    EXPECT_EQ(rig.Pixel(320, y), 8);
  }
  EXPECT_EQ(rig.Pixel(340, 83), 8);
  EXPECT_EQ(rig.Pixel(410, 83), 8);
  EXPECT_EQ(rig.Pixel(411, 83), 0);
}

TEST_F(PlayFieldTest, AntennasStandOnTheTowers) {
  for (int y = 90; y <= 115; ++y)
    EXPECT_EQ(rig.Pixel(290, y) == 15, y >= 96 && y <= 112) << "left antenna, y " << y;
  for (int y = 60; y <= 85; ++y) {
    EXPECT_EQ(rig.Pixel(375, y) == 15, y >= 65 && y <= 82) << "right antenna, y " << y;
    EXPECT_EQ(rig.Pixel(376, y) == 15, y >= 65 && y <= 82) << "right antenna, y " << y;
  }
  EXPECT_NE(rig.Pixel(374, 70), 15);
  EXPECT_NE(rig.Pixel(377, 70), 15);
}

TEST_F(PlayFieldTest, PlanesAndSightGetTheirStartingValues) {
  EXPECT_EQ(s.LeftPlane.X.value(), 2);
  EXPECT_EQ(s.RightPlane.X.value(), 630);
  EXPECT_FLOAT_EQ(s.LeftPlane.Y.value(), 139.5773f);
  EXPECT_FLOAT_EQ(s.RightPlane.Y.value(), 148.2011f);
  EXPECT_EQ(s.LeftPlane.Step.value(), 0.01f);
  EXPECT_EQ(s.RightPlane.Step.value(), 0.01f);
  EXPECT_EQ(s.Sight.X.value(), 50);
  EXPECT_EQ(s.Sight.Y.value(), 100);
  EXPECT_EQ(rig.platform.random().state(), 6409076u) << "52 draws taken";
}

TEST_F(PlayFieldTest, TheBannerIsPrintedOverBothTowers) {
  // Row 1, columns 35 to 49: x 272 to 391, y 0 to 13. "V" has lit pixels.
  int lit = 0;
  for (int y = 0; y < 14; ++y)
    for (int x = 272; x < 280; ++x) lit += rig.Pixel(x, y) == 15;
  EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace vq
