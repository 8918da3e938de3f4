#include "platform/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/errors.h"
#include "test_support.h"

namespace vq {
namespace {

using testing::Ending;
using testing::RunCatching;

struct RoundCase {
  long double value;
  int expected;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << static_cast<double>(c.value); }

class RoundToIntegerTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToIntegerTest, GivesTheNearestIntegerWithHalvesToEven) {
  EXPECT_EQ(RoundToInteger(Wide::Exactly(GetParam().value)), GetParam().expected)
      << static_cast<double>(GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundToIntegerTest,
                         ::testing::Values(RoundCase{2.5L, 2}, RoundCase{3.5L, 4},
                                           RoundCase{-2.5L, -2}, RoundCase{919.5L, 920},
                                           RoundCase{902.5L, 902}, RoundCase{3.4L, 3},
                                           RoundCase{3.6L, 4}, RoundCase{32767.49L, 32767},
                                           RoundCase{-32768.5L, -32768}, RoundCase{-0.5L, 0},
                                           RoundCase{0.0L, 0}, RoundCase{-32768.0L, -32768}));

TEST(RoundToInteger, OutsideSixteenBitsIsOverflow) {
  for (long double v : {32767.5L, -32768.51L, 40000.0L, -1e30L}) {
    const Ending ending = RunCatching([&] { RoundToInteger(Wide::Exactly(v)); });
    EXPECT_EQ(ending.kind, Ending::Failed) << static_cast<double>(v);
    EXPECT_EQ(ending.code, ErrorCode::Overflow) << static_cast<double>(v);
  }
}

// Every whole number of the range and beyond it, the halves and their nearest
// neighbours either side, and a few values far off: each rounds as the
// library's llrint rounds it at the x87 unit's precision, accepted exactly
// from -32,768.5 up to but not including 32,767.5.
TEST(RoundToInteger, AgreesWithTheLibrarysRoundingAtEveryHalfAndBeyondTheRange) {
  std::vector<long double> values = {0.0L, -0.0L, 1e-4000L, -1e-4000L, 1e30L, -1e30L, 0x1p63L, -0x1p63L,
                                     0x1p64L, std::numeric_limits<long double>::infinity(),
                                     -std::numeric_limits<long double>::infinity(),
                                     std::numeric_limits<long double>::quiet_NaN()};
  for (int k = -32780; k <= 32780; ++k) {
    for (const long double v : {static_cast<long double>(k), k + 0.5L, k + 0.25L, k + 0.75L}) {
      values.push_back(v);
      values.push_back(std::nextafter(v, -1e9L));
      values.push_back(std::nextafter(v, 1e9L));
    }
  }
  int mismatches = 0;
  for (const long double v : values) {
    const bool accepted = v >= -32768.5L && v < 32767.5L;
    int rounded = 0;
    const Ending ending = RunCatching([&] { rounded = RoundToInteger(Wide::Exactly(v)); });
    const bool right = accepted ? ending.kind == Ending::Returned && rounded == std::llrint(v)
                                : ending.kind == Ending::Failed && ending.code == ErrorCode::Overflow;
    if (!right && ++mismatches <= 8) ADD_FAILURE() << std::hexfloat << v << " gave " << rounded;
  }
  EXPECT_EQ(mismatches, 0);
}

#if !defined(VQ_SOFT_WIDE)
// Every kind of bit pattern the x87 format has, the ones its arithmetic never
// makes included (unnormals, pseudo-denormals, pseudo-infinities): each is
// refused or rounded exactly as the x87 unit's comparisons and the library's
// llrint take it.
TEST(RoundToInteger, TakesEveryBitPatternAsTheX87UnitDoes) {
  std::mt19937_64 random(25);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t r = random();
    int biased = 16383 - 70 + static_cast<int>(r % 141);
    if (r % 16 == 0) biased = static_cast<int>((r >> 8) % 4) * 0x2AAA;  // 0, 0x2AAA, 0x5554, 0x7FFE
    if (r % 16 == 1) biased = 0x7FFF;
    uint64_t significand = random();
    if (r % 4 != 0) significand |= uint64_t{1} << 63;
    if (r % 3 == 0) significand &= ~uint64_t{0} << ((r >> 16) % 64);  // a run of zeros below: halves
    const auto sign_exponent = static_cast<uint16_t>(((r >> 32) & 1 ? 0x8000 : 0) | biased);
    long double v = 0;
    std::memcpy(&v, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&v) + sizeof significand, &sign_exponent, sizeof sign_exponent);
    const bool accepted = v >= -32768.5L && v < 32767.5L;
    int rounded = 0;
    const Ending ending = RunCatching([&] { rounded = RoundToInteger(Wide::Exactly(v)); });
    const bool right = accepted ? ending.kind == Ending::Returned && rounded == std::llrint(v)
                                : ending.kind == Ending::Failed && ending.code == ErrorCode::Overflow;
    if (!right && ++mismatches <= 8)
      ADD_FAILURE() << std::hex << sign_exponent << ":" << significand << " gave " << std::dec << rounded;
  }
  EXPECT_EQ(mismatches, 0);
}
#endif

#if !defined(VQ_SOFT_WIDE)
// The powers of ten the picture file's numbers are scaled by: each bit for
// bit the library's powl at run time, the ones given from a table included.
TEST(TenToThe, GivesTheLibrarysPowersBitForBit) {
  for (int n = 0; n <= 60; ++n) {
    volatile long double exponent = n;  // worked out at run time, as the library does
    const long double library = std::pow(10.0L, exponent);
    const long double ours = TenToThe(n);
    EXPECT_EQ(std::memcmp(&ours, &library, 10), 0) << "10^" << n;
  }
}
#endif

TEST(RoundToInteger, SeesTheUnroundedValue) {
  // 2.5 plus a hair is above the half; stored as a single the hair is lost.
  const Wide sum = Real(2.5) + Real(1e-6);
  EXPECT_EQ(RoundToInteger(sum), 3);
  EXPECT_EQ(RoundToInteger(Real(Real(2.5) + Real(1e-8))), 2) << "stored first: exactly 2.5";
  EXPECT_EQ(RoundToInteger(Real(2.5) + Real(1e-8)), 3);
}

struct FloorCase {
  long double value;
  long double expected;
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << static_cast<double>(c.value); }

class FloorOfTest : public ::testing::TestWithParam<FloorCase> {};

TEST_P(FloorOfTest, GivesTheLargestIntegralValueNotAbove) {
  EXPECT_EQ(FloorOf(Wide::Exactly(GetParam().value)).value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloorOfTest,
                         ::testing::Values(FloorCase{-0.5L, -1.0L}, FloorCase{-2.0L, -2.0L},
                                           FloorCase{2.0L, 2.0L}, FloorCase{2.999L, 2.0L},
                                           FloorCase{0.25L, 0.0L}, FloorCase{-2.0001L, -3.0L},
                                           // no range limit, and nothing is rounded
                                           FloorCase{1e30L, 1e30L},
                                           FloorCase{16777215.5L, 16777215.0L},
                                           FloorCase{-70000.5L, -70001.0L}));

TEST(FloorOf, ActsOnTheUnroundedExpression) {
  // Stored as a single, 16,777,215.5 would be 16,777,216.
  const Wide sum = Real(16777215) + Real(0.5);
  EXPECT_EQ(FloorOf(sum).value(), 16777215.0L);
  EXPECT_EQ(FloorOf(Real(sum)).value(), 16777216.0L);
}

TEST(RealArithmetic, AConstantEntersAsTheNearestSingle) {
  EXPECT_EQ(Wide(0.05).value(), static_cast<long double>(0.05f));
  EXPECT_GT(Wide(0.05).value(), 0.05L);
  EXPECT_EQ(Real(0.05).value(), 0.05f);
}

TEST(RealArithmetic, StoringRoundsOnceAndALaterComparisonSeesTheStoredValue) {
  const Real x = 16777216;  // 2^24: the next single above it is 2^24 + 2
  const Real step = 1;
  const Wide sum = x + step;
  EXPECT_TRUE(sum > x) << "worked out wide, the step is kept";
  const Real stored = sum;  // x = x + step
  EXPECT_FALSE(stored > x) << "stored, it rounds back to even";
  EXPECT_TRUE(stored == x);
}

TEST(RealArithmetic, ADifferenceIsComparedUnrounded) {
  // As the sight is tested against a plane's edge: px - 20 against sx.
  const Real px = 16777236;  // 2^24 + 20
  const Real sx = 16777215;  // just below 2^24
  const Wide edge = px - 20 - Real(0.5);  // 2^24 - 0.5
  EXPECT_TRUE(edge > sx);
  EXPECT_FALSE(Real(edge) > Real(16777216)) << "stored, the half would be gone";
  EXPECT_TRUE(Real(edge) == Real(16777216));
}

TEST(RealArithmetic, ComparisonsAreExactAndExcludeEachOther) {
  const Real a = 0.1;
  const Wide b = Wide::Exactly(0.1L);
  EXPECT_TRUE(a > b) << "0.1 as a single is a little above 0.1";
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(Real(3) == Wide(3));
  EXPECT_FALSE(Real(3) > Wide(3));
  EXPECT_FALSE(Real(3) < Wide(3));
}

}  // namespace
}  // namespace vq
