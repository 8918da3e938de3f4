/*
 * Checks where the planes are drawn and erased and on which pass they strike, by reading the
 * pixels and the state the game leaves behind. The drawing tests call DrawPlane and ErasePlane
 * directly and compare sets of pixels with boxes worked out by hand. The flight tests run passes
 * of the game and compare them with the same single-precision sums done here.
 */
#include <gtest/gtest.h>

#include <set>

#include "game_fixture.h"

namespace vq {
namespace {

using Pixels = std::set<std::pair<int, int>>;

class PlanesTest : public testing::GameTest {
 protected:
  // The base fixture leaves the play field drawn, with white antennas and a banner that White()
  // would count, so the screen is cleared after it.
  void SetUp() override {
    GameTest::SetUp();
    rig.platform.ClearScreen();
  }
  Pixels White() {
    Pixels lit;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (rig.Pixel(x, y) == 15) lit.insert({x, y});
    return lit;
  }
  // Takes the corners in either order and includes both, since the direction's sign swaps them:
  // with d = -1 the tail fin runs from 80 up to 83, with d = 1 from 120 down to 117.
  static void AddBox(Pixels& p, int x1, int y1, int x2, int y2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
      for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) p.insert({x, y});
  }
};

TEST_F(PlanesTest, ThePlaneIsFourWhitePiecesPointingItsWay) {
  for (int d : {kLeftPlaneDirection, kRightPlaneDirection}) {
    rig.platform.ClearScreen();
    DrawPlane(game, Plane{100, 150, 0}, d);
    Pixels expected;
    AddBox(expected, 100 + 20 * d, 146, 100 + 17 * d, 148);  // tail fin
    AddBox(expected, 100 + 16 * d, 149, 100 + 2 * d, 151);   // fuselage
    AddBox(expected, 100 + 2 * d, 150, 100, 150);            // nose
    AddBox(expected, 100 + 8 * d, 152, 100 + 10 * d, 155);   // wing
    EXPECT_EQ(White(), expected) << "direction " << d;
  }
}

TEST_F(PlanesTest, TheEraseBoxCoversTheImageAtWholeAndFractionalPlaces) {
  for (int d : {kLeftPlaneDirection, kRightPlaneDirection}) {
    // Halves lie on a rounding tie and 100.49 just below one, so an erase box rounded differently
    // from the image would leave white pixels.
    for (float x : {100.0f, 100.5f, 101.5f, 100.49f}) {
      for (float y : {150.0f, 150.5f, 149.5f}) {
        rig.platform.ClearScreen();
        rig.platform.FillBox(0, 0, 639, 349, 2);  // something to erase down to
        DrawPlane(game, Plane{x, y, 0}, d);
        ErasePlane(game, Plane{x, y, 0}, d);
        EXPECT_TRUE(White().empty()) << "direction " << d << " at " << x << "," << y;
      }
    }
  }
  // The erase box itself: from (X + 20d, Y - 4) to (X, Y + 5).
  rig.platform.FillBox(0, 0, 639, 349, 15);
  ErasePlane(game, Plane{100, 150, 0}, kLeftPlaneDirection);
  Pixels erased;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (rig.Pixel(x, y) == 0) erased.insert({x, y});
  Pixels box;
  // The left plane's direction is -1, so X + 20d is 80.
  AddBox(box, 80, 146, 100, 155);
  EXPECT_EQ(erased, box);
}

// How many steps of 0.01, added in single precision as stored, a plane
// needs from its start to cross its strike line.
int PassesToStrike(float x, float step, bool left) {
  int passes = 0;
  while (true) {
    ++passes;
    x = left ? static_cast<float>(static_cast<long double>(x) + step)
             : static_cast<float>(static_cast<long double>(x) - step);
    if (left ? x > 265 : x < 410) return passes;
  }
}

TEST_F(PlanesTest, EachPlaneStrikesWhenItFirstCrossesItsLine) {
  const int right_passes = PassesToStrike(630, 0.01f, false);
  const int left_passes = PassesToStrike(2, 0.01f, true);
  // 630 to 410 is 220 units, or 22000 steps of 0.01, and 2 to 265 is 26300; rounding at each sum
  // shifts the real count, hence the margin.
  EXPECT_NEAR(right_passes, 22000, 200);
  EXPECT_NEAR(left_passes, 26300, 200);

  for (Side side : {Side::Left, Side::Right}) {
    // Starts each side afresh, so the right plane's run does not inherit the left one's strike.
    SetUp();
    Plane& flying = PlaneOf(game, side);
    Plane& other = PlaneOf(game, side == Side::Left ? Side::Right : Side::Left);
    other.Step = 0;  // keeps the other tower standing
    Real& down = side == Side::Left ? s.LeftTowerDown : s.RightTowerDown;
    const int expected = side == Side::Left ? left_passes : right_passes;
    int passes = 0;
    // The bound inside stops the loop if no strike comes; the equality after it catches an early
    // one.
    while (down != 1) {
      Pass();
      ++passes;
      ASSERT_LE(passes, expected) << "the strike came late";
    }
    EXPECT_EQ(passes, expected) << (side == Side::Left ? "left" : "right");
    if (side == Side::Left) {
      EXPECT_GT(flying.X.value(), 265.0f);
    } else {
      EXPECT_LT(flying.X.value(), 410.0f);
    }
  }
}

TEST_F(PlanesTest, APlaneWhoseTowerIsDownIsNeitherMovedNorDrawn) {
  s.LeftTowerDown = 1;
  s.LeftPlane = Plane{200, 150, 0.5};
  Pass();
  EXPECT_EQ(s.LeftPlane.X.value(), 200);
  // Row 150 is where the fuselage and nose would show, at about x 184 to 200.
  for (int x = 175; x <= 205; ++x) EXPECT_NE(rig.Pixel(x, 150), 15);
  EXPECT_EQ(s.RightPlane.X.value(), Real(Wide(Real(630)) - Real(0.01)).value());
}

}  // namespace
}  // namespace vq
