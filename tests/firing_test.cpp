/*
 * Shoots at planes set or steered to known places and checks the score, the planes, the clicks and
 * the random draws. A shot goes in by one of three ways: a key taken by the input half of a pass,
 * the sight's key handler, or Fire itself, with no pass run that would move the planes first.
 * Where draws matter, the generator's state is noted before the shot, a second generator is run up
 * to that state, and its next numbers foretell what the game drew. This needs both to start from
 * the same seed.
 */
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/random.h"

namespace vq {
namespace {

class FiringTest : public testing::GameTest {
 protected:
  // The click: 120 Hz through the timer's divisor.
  static constexpr uint16_t kClickDivisor = 1193180 / 120;
  // Counts over the speaker's whole list of tones, so a test that looks for one shot's clicks must
  // fire only that shot. The divisor is cut to a whole number, 9943.
  int Clicks() {
    int n = 0;
    for (const auto& t : rig.machine.speaker().tones) n += t.divisor == kClickDivisor;
    return n;
  }
};

TEST_F(FiringTest, AShotOnTheLeftPlaneScoresSpeedsItUpAndSendsItHome) {
  // Onto the left plane's path: y 138 lies inside 139.58 - 2 .. 139.58 + 1.
  PlayKeys(std::string(19, '2') + std::string(15, '4'));
  // From (50, 100), 19 keys at 2 down make y 138 and 15 keys at 3 to the left make x 5.
  ASSERT_EQ(s.Sight.X.value(), 5);
  ASSERT_EQ(s.Sight.Y.value(), 138);
  while (s.LeftPlane.X < 6) Pass();  // the nose has passed the sight
  const uint32_t draws_before = rig.platform.random().state();
  Press(" ");
  RunInputHalf(game);

  EXPECT_EQ(s.Score.value(), 50);
  EXPECT_EQ(s.LeftPlane.Step.value(), static_cast<float>(static_cast<long double>(0.01f) + 0.001f));
  EXPECT_EQ(s.LeftPlane.X.value(), 2);
  // Its new height is the draw after the flash's two and the burst's twenty.
  RandomGenerator replay;
  while (replay.state() != draws_before) replay.NextRandom();
  for (int i = 0; i < 2 + 20; ++i) replay.NextRandom();
  // A draw of 0.5 would give a height of 0.5 * 100 + 110 = 160.
  EXPECT_EQ(s.LeftPlane.Y.value(), Real(replay.NextRandom() * 100 + 110).value());
  EXPECT_EQ(s.RightPlane.Step.value(), 0.01f) << "the other plane keeps its pace";
  EXPECT_EQ(Clicks(), 1) << "a hit comes on the first flash";
  RunDrawingHalf(game);
  EXPECT_EQ(s.LeftPlane.X.value(), Real(Wide(2) + s.LeftPlane.Step).value()) << "flying on at its new pace";
}

TEST_F(FiringTest, AMissClicksTenTimesAndChangesNothingElse) {
  const GameState before = s;
  const uint32_t state_before = rig.platform.random().state();
  HandleSightKey(game, KeyString::Character(' '));

  EXPECT_EQ(Clicks(), 10);
  RandomGenerator replay;
  while (replay.state() != state_before) replay.NextRandom();
  for (int i = 0; i < 10; ++i) replay.NextRandom();
  EXPECT_EQ(rig.platform.random().state(), replay.state()) << "ten draws, two a flash";
  // Every flash's pixels are set back to black.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(rig.Pixel(50 + dx, 100 + dy), 0) << dx << "," << dy;
  EXPECT_EQ(s.Score.value(), before.Score.value());
  EXPECT_EQ(s.LeftPlane.X.value(), before.LeftPlane.X.value());
  EXPECT_EQ(s.RightPlane.Y.value(), before.RightPlane.Y.value());
  EXPECT_EQ(s.LeftPlane.Step.value(), before.LeftPlane.Step.value());
  EXPECT_EQ(s.Sight.X.value(), 50);
}

struct HitBoxCase {
  const char* name;
  float sight_x, sight_y;
  bool hits;
};

class LeftHitBoxTest : public FiringTest, public ::testing::WithParamInterface<HitBoxCase> {};

// The left plane at (100, 150): open box 80 < x < 100, 148 < y < 151.
TEST_P(LeftHitBoxTest, IsOpenOnEverySide) {
  const HitBoxCase& c = GetParam();
  s.LeftPlane = Plane{100, 150, 0.01};
  s.Sight = Point{c.sight_x, c.sight_y};
  Fire(game);
  EXPECT_EQ(s.Score.value(), c.hits ? 50 : 0);
}

// The edges 80, 100, 148 and 151 themselves miss, while 80.01 is already inside.
INSTANTIATE_TEST_SUITE_P(Edges, LeftHitBoxTest,
                         ::testing::Values(HitBoxCase{"inside", 90, 150, true},
                                           HitBoxCase{"on_the_nose", 100, 150, false},
                                           HitBoxCase{"on_the_tail_end", 80, 150, false},
                                           HitBoxCase{"just_inside_the_tail", 80.01f, 150, true},
                                           HitBoxCase{"on_the_top_edge", 90, 148, false},
                                           HitBoxCase{"on_the_bottom_edge", 90, 151, false},
                                           HitBoxCase{"above_on_the_fin", 90, 147, false},
                                           HitBoxCase{"below_on_the_wing", 90, 153, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiringTest, ASightInsideBothBoxesScoresForTheLeftPlaneOnly) {
  // The left plane's box runs from 310 to 330, with the sight in its middle; the right plane's X,
  // still 310 afterwards, shows that it was not sent home too.
  s.LeftPlane = Plane{330, 150, 0.01};
  s.RightPlane = Plane{310, 150, 0.01};
  s.Sight = Point{320, 150};
  Fire(game);
  EXPECT_EQ(s.Score.value(), 50);
  EXPECT_EQ(s.LeftPlane.X.value(), 2);
  EXPECT_EQ(s.RightPlane.X.value(), 310);
}

TEST_F(FiringTest, AShotAtAFallenPlanesLastPlaceStillScores) {
  s.LeftTowerDown = 1;
  // The box is 245.005 < x < 265.005 and 137.577 < y < 140.577, so the sight at (248, 140) is
  // inside it.
  s.LeftPlane = Plane{265.00537f, 139.5773f, 0.01};
  s.Sight = Point{248, 140};
  Fire(game);
  EXPECT_EQ(s.Score.value(), 50);
  EXPECT_EQ(s.LeftPlane.X.value(), 2) << "its record is reset though it no longer flies";
}

TEST_F(FiringTest, TheScoreLineShowsTheNewScoreOnThePassOfTheHit) {
  s.Score = 50;
  ShowScore(game);
  EXPECT_EQ(rig.platform.text().cursor().Row, 1);
  // SCORE: takes 6 columns and 50 with a blank on either side takes 4, so the cursor stands on 6 +
  // 4 + 1 = 11.
  EXPECT_EQ(rig.platform.text().cursor().Column, 11) << "SCORE: 50 and its blank fill columns 1 to 10";
}

}  // namespace
}  // namespace vq
