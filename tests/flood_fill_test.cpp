/*
 * Checks the flood fill by comparing whole pictures pixel by pixel. A test draws boxes and circles
 * in the graphics mode, works out the expected picture before the fill, runs the fill and
 * compares. The expected picture comes from a plain breadth-first fill where both must agree, is
 * written out by hand at the right edge, where they differ, and is the unchanged picture where
 * nothing may be painted. Errors are caught and compared by their code. A border of -1 in a call
 * stands for the fill colour itself.
 */
#include "platform/flood_fill.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>

#include "test_support.h"

namespace vq {
namespace {

using testing::Ending;
using testing::Rig;
using testing::RunCatching;
using Picture = std::array<uint8_t, host::kPixelCount>;

constexpr Colour kBlack = 0, kRed = 4, kGrey = 7, kYellow = 14;

// The plain meaning of a fill: every pixel reachable from the start by
// horizontal and vertical steps over pixels that are not of the border colour.
Picture ReferenceFill(Picture picture, int x, int y, Colour fill, Colour border) {
  auto at = [&](int px, int py) -> uint8_t& { return picture[py * kScreenWidth + px]; };
  if (at(x, y) == border) return picture;
  // A pixel is marked when it is queued, so it is queued once. The colour alone would not do: with
  // yellow paint and a red border a painted pixel is still no border, and neighbours would queue
  // each other for ever.
  std::vector<bool> seen(host::kPixelCount);
  std::deque<std::pair<int, int>> next{{x, y}};
  seen[y * kScreenWidth + x] = true;
  while (!next.empty()) {
    const auto [px, py] = next.front();
    next.pop_front();
    const std::pair<int, int> steps[] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (const auto& [qx, qy] : steps) {
      if (qx < 0 || qx >= kScreenWidth || qy < 0 || qy >= kScreenHeight) continue;
      if (seen[qy * kScreenWidth + qx] || at(qx, qy) == border) continue;
      seen[qy * kScreenWidth + qx] = true;
      next.emplace_back(qx, qy);
    }
    at(px, py) = fill;
  }
  return picture;
}

class FloodFillTest : public ::testing::Test {
 protected:
  FloodFillTest() { rig.platform.EnterGraphicsMode(); }
  Rig rig;
  Platform& p() { return rig.platform; }
  // This is the display's live picture, not a copy; a test that needs the picture as it was must
  // copy it before the next drawing.
  const Picture& picture() { return rig.machine.display().pixels(); }
  void Set(int x, int y, Colour c) {
    Canvas canvas(rig.machine.display());
    canvas.Set(x, y, c);
  }
  // Fills from (x, y) and expects exactly what the plain meaning gives.
  void ExpectFillAsReference(int x, int y, Colour fill, Colour border) {
    const Picture expected = ReferenceFill(picture(), x, y, fill, border);
    // A border equal to the fill colour is passed as -1, so that the call without a border of its
    // own is tested too.
    p().FloodFill(x, y, fill, border == fill ? -1 : border);
    ExpectPicture(expected);
  }
  void ExpectPicture(const Picture& expected) {
    int wrong = 0;
    for (int i = 0; i < host::kPixelCount && wrong < 10; ++i) {
      if (picture()[i] == expected[i]) continue;
      ++wrong;
      ADD_FAILURE() << "pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ") is "
                    << int(picture()[i]) << ", expected " << int(expected[i]);
    }
  }
};

TEST_F(FloodFillTest, AtTheRightEdgeARunStopsOnColumn639AndLeavesAPixelReachedOnlyThroughIt) {
  p().FillBox(0, 0, 639, 349, kRed);
  p().FillBox(630, 100, 635, 100, kBlack);
  Set(639, 100, kBlack);
  p().FillBox(630, 101, 639, 101, kBlack);

  // The region goes from row 100 down to row 101 and along it to column 639. From there a step up
  // would reach (639, 100), which the reference fill would paint, so the expected picture is
  // written out here.
  Picture expected = picture();
  for (int x = 630; x <= 635; ++x) expected[100 * kScreenWidth + x] = kRed;
  for (int x = 630; x <= 639; ++x) expected[101 * kScreenWidth + x] = kRed;
  p().FloodFill(630, 100, kRed, -1);
  ExpectPicture(expected);
  EXPECT_EQ(rig.Pixel(639, 100), kBlack) << "reached from the region only through column 639";
}

TEST_F(FloodFillTest, StartedOnABorderPixelPaintsNothing) {
  p().DrawCircle(100, 100, 0.4, kRed);  // a burst of radius 0: the centre alone
  const Picture before = picture();
  p().FloodFill(100, 100, kRed, kRed);
  ExpectPicture(before);
  p().FloodFill(100, 100, kYellow, kRed);
  ExpectPicture(before);
}

TEST_F(FloodFillTest, StartedOffTheScreenPaintsNothing) {
  p().DrawCircle(5, 5, 10, kRed);
  const Picture before = picture();
  // Points are rounded first: -0.6 becomes -1 and 349.5 becomes 350, both just off the screen. The
  // last pair holds the limits of sixteen bits, which are still no overflow.
  for (const auto& [x, y] : {std::pair{-1.0, 5.0}, {640.0, 5.0}, {5.0, -0.6}, {5.0, 349.5}, {-32768.0, 32767.0}}) {
    const Wide px = x, py = y;
    EXPECT_EQ(RunCatching([&] { p().FloodFill(px, py, kRed, -1); }).kind, Ending::Returned) << x << ", " << y;
  }
  ExpectPicture(before);
}

TEST_F(FloodFillTest, PointsBeyondSixteenBitsOverflow) {
  // 32767.5 rounds up to 32768, one above the largest sixteen-bit number, and -32769 is one below
  // the smallest.
  for (const auto& [x, y] : {std::pair{32767.5, 0.0}, {0.0, -32769.0}, {1e9, 5.0}}) {
    const Wide px = x, py = y;
    const Ending ending = RunCatching([&] { p().FloodFill(px, py, kRed, -1); });
    EXPECT_EQ(ending.kind, Ending::Failed) << x << ", " << y;
    EXPECT_EQ(ending.code, ErrorCode::Overflow);
  }
}

TEST_F(FloodFillTest, AQueueWithoutRoomIsOutOfMemory) {
  p().DrawCircle(320, 170, 20, kRed);
  const Ending ending = RunCatching([&] { FloodFill(p().screen(), 320, 170, kRed, -1, 1); });
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::OutOfMemory);
}

TEST(FloodFillWithoutMode, IsAnIllegalFunctionCallInTheTextMode) {
  Rig rig;
  const Ending ending = RunCatching([&] { rig.platform.FloodFill(10, 10, 4, -1); });
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
}

// Bursts cut by each edge and corner of the screen: the edge bounds the fill.
class FloodFillAtEdgeTest : public FloodFillTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(FloodFillAtEdgeTest, FillsUpToTheScreensEdgeAndNoFurther) {
  const auto [cx, cy] = GetParam();
  p().FillBox(0, 0, 639, 349, kGrey);  // so that the fill's stopping is seen
  // A radius of 43 reaches past the edge from each centre: 10 - 43 = -33, and 630 + 43 = 673
  // against a last column of 639.
  p().DrawCircle(cx, cy, 43, kYellow);
  ExpectFillAsReference(cx, cy, kYellow, kYellow);
}

INSTANTIATE_TEST_SUITE_P(FloodFill, FloodFillAtEdgeTest,
                         ::testing::Values(std::pair{10, 170}, std::pair{630, 170}, std::pair{320, 5},
                                           std::pair{320, 345}, std::pair{0, 0}, std::pair{639, 349},
                                           std::pair{639, 0}));

TEST_F(FloodFillTest, TheLargestBurstFillsExactlyTheInsideOfItsOutline) {
  // One whole pulse, each fill over the one before.
  const std::pair<int, Colour> circles[] = {{40, kRed}, {42, kYellow}, {43, kBlack}};
  p().FillBox(0, 0, 639, 349, kGrey);
  for (const auto& [radius, colour] : circles) {
    p().DrawCircle(320, 170, radius, colour);
    // Copied between the outline and the fill, so that the pixels that differ from it below are
    // those the fill changed.
    const Picture outline = picture();
    ExpectFillAsReference(320, 170, colour, colour);
    // The reference region lies within the outline's extent: 43 across, 31 up and down.
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (picture()[y * kScreenWidth + x] == outline[y * kScreenWidth + x]) continue;
        ASSERT_TRUE(std::abs(x - 320) < radius && std::abs(y - 170) < 32) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(rig.Pixel(320 + 42, 170), kBlack);
  EXPECT_EQ(rig.Pixel(320 + 44, 170), kGrey);
  EXPECT_EQ(rig.Pixel(320, 170 - 30), kBlack);
  EXPECT_EQ(rig.Pixel(320, 170 - 32), kGrey);
}

TEST_F(FloodFillTest, ABlackFillWipesTheSlabsConnectedToTheCentreInsideTheBlackCircle) {
  // A tower of grey slabs with black joints, in black sky, with the yellow
  // disc of a pulse over part of it.
  for (int top = 120; top < 340; top += 12) p().FillBox(250, top, 280, top + 10, kGrey);
  p().DrawCircle(265, 170, 20, kYellow);
  p().FloodFill(265, 170, kYellow, -1);
  p().FillBox(300, 160, 304, 164, kGrey);  // a scrap inside the circle, cut off by sky
  p().DrawCircle(265, 170, 43, kBlack);

  // Black is both paint and border here, so the sky and the joints stop the fill. Each slab is 11
  // rows high with one black row after it: row 191 parts the slab of rows 180 to 190, which the
  // disc reaches, from that of rows 192 to 202, so (265, 195) stays grey.
  ExpectFillAsReference(265, 170, kBlack, kBlack);
  EXPECT_EQ(rig.Pixel(265, 170), kBlack);
  EXPECT_EQ(rig.Pixel(250, 170), kBlack) << "a slab joined to the disc";
  EXPECT_EQ(rig.Pixel(265, 195), kGrey) << "a slab inside the circle that only sky joins to the disc";
  EXPECT_EQ(rig.Pixel(302, 162), kGrey) << "the scrap";
  EXPECT_EQ(rig.Pixel(265, 300), kGrey) << "the tower below the circle";
}

TEST_F(FloodFillTest, FollowsEveryTurnOfAMazeOfRandomObstacles) {
  // Away from the right edge, runs reach exactly what steps over non-border
  // pixels reach, however the obstacles lie.
  std::mt19937 random(6);
  std::uniform_int_distribution<int> colour(0, 15);
  for (int round = 0; round < 5; ++round) {
    {
      Canvas canvas(rig.machine.display());
      // Columns from 600 on are all red, which keeps the fill away from column 639. Elsewhere a
      // pixel is red when its first draw divides by 3 (0, 3, 6, 9, 12 or 15, so 6 in 16) or its
      // second happens to be red.
      for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) canvas.Set(x, y, x >= 600 ? kRed : Colour(colour(random) % 3 == 0 ? kRed : colour(random)));
      // The start must not have the border colour, or the fill would paint nothing.
      canvas.Set(300, 170, kGrey);
    }
    ExpectFillAsReference(300, 170, kRed, kRed);
    if (HasFailure()) return;
  }
}

TEST_F(FloodFillTest, ABorderOtherThanTheFillColourStopsOnlyAtThatColour) {
  p().FillBox(0, 0, 639, 349, kGrey);
  p().DrawCircle(200, 100, 30, kRed);
  p().FillBox(195, 95, 205, 105, kYellow);  // already the fill colour: painted through
  // The start lies in the grey between the yellow box, whose top row is 95, and the red circle.
  ExpectFillAsReference(200, 90, kYellow, kRed);
  EXPECT_EQ(rig.Pixel(200, 100), kYellow);
  EXPECT_EQ(rig.Pixel(200 + 25, 100), kYellow);
  EXPECT_EQ(rig.Pixel(200 + 35, 100), kGrey);
}

}  // namespace
}  // namespace vq
