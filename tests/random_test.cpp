/*
 * Checks the generator's draws against fixed numbers: a table of states and values, the place of
 * the first zero, the full cycle and the floor of a tripled draw. Each test builds its own
 * generators, so draws in one never shift another.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

// 2^24: a state below it fits a float's 24-bit significand, so state / kRange is exact.
constexpr double kRange = 16777216.0;

struct Draw {
  int number;
  uint32_t x;
  double value;  // to seven places
};

TEST(NextRandom, DrawsTheFixedSequenceFromTheStartState) {
  const Draw table[] = {
      {1, 11837123, 0.7055475},  {2, 8949370, 0.5334240},   {3, 9722709, 0.5795186},
      {4, 4858052, 0.2895625},   {5, 5065847, 0.3019480},   {6, 12997982, 0.7747401},
      {7, 235177, 0.0140176},    {8, 12762824, 0.7607236},  {9, 13664875, 0.8144900},
      {10, 11895682, 0.7090379}, {51, 4962245, 0.2957729},  {52, 6409076, 0.3820107},
  };
  RandomGenerator random;
  EXPECT_EQ(random.state(), 327680u);
  int drawn = 0;
  for (const Draw& d : table) {
    Real value;
    // The count carries over between rows, so draw numbers must rise: row 51 follows row 10 after
    // 41 draws, and a repeated number would leave value undrawn.
    while (drawn < d.number) {
      value = random.NextRandom();
      ++drawn;
    }
    EXPECT_EQ(random.state(), d.x) << "draw " << d.number;
    EXPECT_EQ(static_cast<double>(value.value()), d.x / kRange) << "draw " << d.number << " is exact";
    EXPECT_NEAR(value.value(), d.value, 0.5e-7) << "draw " << d.number;
  }
}

TEST(NextRandom, EveryRunDrawsTheSameValues) {
  RandomGenerator a, b;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextRandom().value(), b.NextRandom().value());
}

TEST(NextRandom, ReturnsZeroOnlyAfter6488064DrawsAndNeverOne) {
  RandomGenerator random;
  long first_zero = 0;
  for (long draw = 1; draw <= 6488064 && first_zero == 0; ++draw) {
    const float v = random.NextRandom().value();
    ASSERT_LT(v, 1.0f);
    if (v == 0.0f) first_zero = draw;
  }
  EXPECT_EQ(first_zero, 6488064);
  // Zero does not trap the sequence.
  random.NextRandom();
  EXPECT_EQ(random.state(), 12820163u);
}

TEST(NextRandom, RunsThroughAllStatesBeforeRepeating) {
  RandomGenerator random;
  long steps = 0;
  do {
    random.NextRandom();
    ++steps;
  } while (random.state() != RandomGenerator::kStartState && steps <= (1L << 24));
  EXPECT_EQ(steps, 1L << 24);
}

TEST(NextRandom, ThreeTimesTheLargestValueFloorsToTwo) {
  // Firing picks 0, 1 or 2 this way; the largest draw stays below 3.
  const Real largest = static_cast<float>((kRange - 1) / kRange);
  // The product is 3 - 3/2^24.
  EXPECT_EQ(FloorOf(largest * 3).value(), WideValue(2));
  EXPECT_EQ(FloorOf(Real(0.0f) * 3).value(), WideValue(0));
}

}  // namespace
}  // namespace vq
