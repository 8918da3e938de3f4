#include <gtest/gtest.h>

#include "game_fixture.h"

namespace vq {
namespace {

using namespace std::chrono_literals;
using testing::Ending;
using testing::RunCatching;

class TowerStrikeTest : public testing::GameTest {
 protected:
  double HeldToneTicks(const std::function<void()>& part) {
    const double start = rig.NowInToneTicks();
    part();
    return rig.NowInToneTicks() - start;
  }
};

TEST_F(TowerStrikeTest, AWholeGameWithoutShotsEndsWithBothTowersDown) {
  // Keys that arrive long after the game is over: only the Escape ends it.
  rig.machine.keyboard().TypeAt(120s, " 8s\r");
  rig.machine.keyboard().TypeAt(121s, "\x1b");
  long passes = 0, right_down_at = 0, left_down_at = 0;
  const Ending ending = RunCatching([&] {
    for (;;) {
      Pass();
      ++passes;
      if (s.RightTowerDown == 1 && !right_down_at) right_down_at = passes;
      if (s.LeftTowerDown == 1 && !left_down_at) left_down_at = passes;
    }
  });
  EXPECT_EQ(ending.kind, Ending::Ended);
  EXPECT_GE(rig.machine.clock().Now(), 121s) << "the earlier keys did not end it";
  EXPECT_NEAR(right_down_at, 22000, 300) << "the right tower falls first";
  EXPECT_EQ(left_down_at, 0) << "the left one falls on the last pass, which never finished";
  EXPECT_EQ(s.LeftTowerDown.value(), 1);
  EXPECT_NEAR(passes, 26300, 300);

  for (auto [left, right] : {std::pair{260, 320}, std::pair{340, 410}}) {
    for (int x = left; x <= right; ++x) {
      for (int y = 322; y <= 326; ++y) ASSERT_EQ(rig.Pixel(x, y), 8) << "band at " << x << "," << y;
      for (int y = 120; y <= 320; ++y) ASSERT_NE(rig.Pixel(x, y), 8) << "tower left at " << x << "," << y;
    }
  }
  // The antennas' tips above the collapse line stay.
  for (int y = 96; y <= 99; ++y) EXPECT_EQ(rig.Pixel(290, y), 15) << y;
  for (int y = 65; y <= 69; ++y) EXPECT_EQ(rig.Pixel(375, y), 15) << y;
  // "G A M E  O V E R" at row 6, column 35: the G's cell at x 272, y 70.
  int lit = 0;
  for (int y = 70; y < 84; ++y)
    for (int x = 272; x < 280; ++x) lit += rig.Pixel(x, y) == 15;
  EXPECT_GT(lit, 10);
}

TEST_F(TowerStrikeTest, ACollapseHoldsTheGameByTheWaitingRule) {
  // With drawing that takes no time: k tones of 33 ticks from silence hold
  // (k - 2) x 33; right after a 90-pulse burst the two tones still ahead add
  // two burst tones' worth.
  const struct {
    Side side;
    double alone, after_burst;
  } cases[] = {{Side::Left, 7227, 7287}, {Side::Right, 8217, 8277}};
  for (const auto& c : cases) {
    rig.platform.StopTones();
    EXPECT_NEAR(HeldToneTicks([&] { CollapseTower(game, c.side); }), c.alone, 0.01);
    rig.platform.StopTones();
    ExplosionEffect(game, 300, 150, 90, 40);
    EXPECT_NEAR(HeldToneTicks([&] { CollapseTower(game, c.side); }), c.after_burst, 0.01);
  }
}

TEST_F(TowerStrikeTest, TheLeftPlaneIsHandledFirstWhenBothStrikeOnOnePass) {
  s.LeftPlane.X = 264.999f;
  s.RightPlane.X = 410.001f;
  rig.machine.keyboard().TypeAt(100s, "\x1b");
  const Ending ending = RunCatching([&] { Pass(); });
  EXPECT_EQ(ending.kind, Ending::Ended) << "both fell on one pass: game over";
  // The first collapse tone after the left burst is the left tower's 300 Hz.
  const auto& tones = rig.machine.speaker().tones;
  const uint16_t left_first = 1193180 / 300, right_first = 1193180 / 330;
  auto first_collapse = std::find_if(tones.begin(), tones.end(), [&](const host::ToneSegment& t) {
    return t.divisor == left_first || t.divisor == right_first;
  });
  ASSERT_NE(first_collapse, tones.end());
  EXPECT_EQ(first_collapse->divisor, left_first);
}

}  // namespace
}  // namespace vq
