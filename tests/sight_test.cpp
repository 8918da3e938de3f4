/*
 * Drives the sight with key presses and checks where it ends up and which pixels it leaves. The
 * tests place it by setting s.Sight, then call the key handler or the drawing functions on the
 * same game, and read the position back from s or the screen through rig. Order matters in the
 * drawing tests: the cross must be drawn before a key or an erase can remove it, and a later
 * drawing pass brings it back.
 */
#include <gtest/gtest.h>

#include <set>

#include "game_fixture.h"

namespace vq {
namespace {

using testing::Ending;
using testing::RunCatching;

class SightTest : public testing::GameTest {};

struct MoveCase {
  const char* name;
  float x, y;
  // One character for an ordinary key, or two bytes, a zero and a code, for a key that goes
  // through TranslateKey.
  std::string key;
  float to_x, to_y;
};

class SightMoveTest : public SightTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(SightMoveTest, MovesSkipsAndWrapsByTheKeyTable) {
  const MoveCase& c = GetParam();
  s.Sight = Point{c.x, c.y};
  HandleSightKey(game, c.key.size() == 2 ? TranslateKey({0, uint8_t(c.key[1])})
                                         : KeyString::Character(uint8_t(c.key[0])));
  EXPECT_EQ(s.Sight.X.value(), c.to_x);
  EXPECT_EQ(s.Sight.Y.value(), c.to_y);
}

// A step is 3 across and 2 down, and the limits act on the result. From 248 a step right gives
// 251, which becomes 420; from 420 a step left gives 417, which becomes 250; 412 reaches 415 and
// stays. At the edges 5 - 3 = 2 wraps to 625 and 623 + 3 = 626 wraps to 5. At the bottom 287 is
// held at 285 while x still moves.
INSTANTIATE_TEST_SUITE_P(
    Keys, SightMoveTest,
    ::testing::Values(MoveCase{"up", 50, 100, "8", 50, 98}, MoveCase{"down", 50, 100, "2", 50, 102},
                      MoveCase{"left", 50, 100, "4", 47, 100}, MoveCase{"right", 50, 100, "6", 53, 100},
                      MoveCase{"up_left", 50, 100, "7", 47, 98}, MoveCase{"up_right", 50, 100, "9", 53, 98},
                      MoveCase{"down_left", 50, 100, "1", 47, 102}, MoveCase{"down_right", 50, 100, "3", 53, 102},
                      MoveCase{"five_moves_nothing", 50, 100, "5", 50, 100},
                      MoveCase{"letter_moves_nothing", 50, 100, "s", 50, 100},
                      MoveCase{"num_lock_off_moves_nothing", 50, 100, std::string("\0H", 2), 50, 100},
                      MoveCase{"skip_right_over_towers", 248, 100, "6", 420, 100},
                      MoveCase{"skip_left_over_towers", 420, 100, "4", 250, 100},
                      MoveCase{"skip_right_limit_is_415", 412, 100, "6", 415, 100},
                      MoveCase{"wrap_left_edge", 5, 100, "4", 625, 100},
                      MoveCase{"wrap_right_edge", 623, 100, "6", 5, 100},
                      MoveCase{"stops_at_top", 50, 10, "8", 50, 10},
                      MoveCase{"stops_at_bottom", 50, 285, "3", 53, 285}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SightTest, DrawsFourRedArmsAndErasesThemWithTheCentreAround) {
  s.Sight = Point{100, 200};
  DrawSight(game);
  std::set<std::pair<int, int>> red;
  for (int y = 190; y <= 210; ++y)
    for (int x = 90; x <= 110; ++x)
      if (rig.Pixel(x, y) == 4) red.insert({x - 100, y - 200});
  std::set<std::pair<int, int>> arms;
  // The sideways arms are 4 pixels long and the upright ones 3, which makes 14 in all, with the
  // centre and its neighbours left free.
  for (int d = 2; d <= 5; ++d) arms.insert({{-d, 0}, {d, 0}});
  for (int d = 2; d <= 4; ++d) arms.insert({{0, -d}, {0, d}});
  EXPECT_EQ(red, arms);

  // The erase reaches one pixel further in: it wipes flak next to the centre.
  rig.platform.FillBox(101, 200, 101, 200, 15);
  rig.platform.FillBox(100, 199, 100, 199, 15);
  // Without the two white pixels set above, the places next to the centre would be black already
  // and the check could not show that the erase reaches them.
  EraseSight(game);
  for (int y = 190; y <= 210; ++y)
    for (int x = 90; x <= 110; ++x) {
      // The centre itself is left out, so nothing is asked of the erase there.
      if (x == 100 && y == 200) continue;
      EXPECT_EQ(rig.Pixel(x, y), 0) << x << "," << y;
    }
}

TEST_F(SightTest, AnyKeyErasesTheCrossAndTheNextPassRedrawsIt) {
  s.Sight = Point{100, 200};
  DrawSight(game);
  // The 5 moves nothing, so the pixel 3 to the right of the centre belongs to the same arm before
  // and after.
  HandleSightKey(game, KeyString::Character('5'));
  EXPECT_EQ(rig.Pixel(103, 200), 0) << "erased";
  RunDrawingHalf(game);
  EXPECT_EQ(rig.Pixel(103, 200), 4) << "drawn again in the same place";
}

TEST_F(SightTest, EscapeEndsTheProgram) {
  EXPECT_EQ(RunCatching([&] { HandleSightKey(game, EscapeKey); }).kind, Ending::Ended);
}

TEST_F(SightTest, TheLimitsApplyAfterEveryKeyInTheirOrder) {
  // From the bottom-right corner a down-right move both stops and wraps.
  s.Sight = Point{623, 285};
  // The step leads to 626, 287: x wraps to 5 and y is held at 285, so neither limit keeps the
  // other from acting.
  HandleSightKey(game, KeyString::Character('3'));
  EXPECT_EQ(s.Sight.X.value(), 5);
  EXPECT_EQ(s.Sight.Y.value(), 285);
}

}  // namespace
}  // namespace vq
