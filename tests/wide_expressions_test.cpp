// The game's own expressions and the number reader's hardest fields, with
// the results the x87 unit gives them written out bit for bit. Natively they
// check the x87 unit; built with the software type (VQ_SOFT_WIDE, or for
// WebAssembly) they check that it gives the very same bits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "platform/errors.h"
#include "platform/picture_file.h"
#include "platform/random.h"
#include "platform/real.h"
#include "platform/soft_extended.h"

namespace vq {
namespace {

// An extended value as its sign and exponent field and its significand.
struct WideBits {
  uint16_t sign_exponent = 0;
  uint64_t significand = 0;
  bool operator==(const WideBits&) const = default;
};

[[maybe_unused]] WideBits BitsOf(SoftExtended v) { return {v.sign_exponent(), v.significand()}; }
#if defined(__x86_64__) || defined(__i386__)
[[maybe_unused]] WideBits BitsOf(long double v) { return BitsOf(SoftExtended(v)); }
#endif

std::string Describe(WideBits b) {
  std::ostringstream out;
  out << "{0x" << std::hex << b.sign_exponent << ", 0x" << b.significand << "}";
  return out.str();
}

uint32_t BitsOf(Real r) {
  uint32_t bits = 0;
  const float f = r.value();
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The n-th value of the game's random sequence (from 1).
Real Draw(int n) {
  RandomGenerator random;
  Real r;
  for (int i = 0; i < n; ++i) r = random.NextRandom();
  return r;
}

struct ExpressionCase {
  const char* what;
  std::function<Wide()> expression;
  WideBits expected;
};

void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.what; }

class GameExpressionTest : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(GameExpressionTest, IsWorkedOutToTheX87UnitsBits) {
  const WideBits result = BitsOf(GetParam().expression().value());
  EXPECT_EQ(result, GetParam().expected) << GetParam().what << ": " << Describe(result);
}

const Real kStep = 0.01;

INSTANTIATE_TEST_SUITE_P(
    Cases, GameExpressionTest,
    ::testing::Values(
        ExpressionCase{"first skyline top, 305 + 5 x draw 1", [] { return Draw(1) * 5 + 305; },
                       {0x4007, 0x9a438ce780000000}},
        ExpressionCase{"first skyline left, 600 x draw 2", [] { return Draw(2) * 600; },
                       {0x4007, 0xa006f6f800000000}},
        ExpressionCase{"a block's right edge, left + 30", [] { return Real(Draw(2) * 600) + 30; },
                       {0x4007, 0xaf06f70000000000}},
        ExpressionCase{"left plane's first height, draw 51 x 100 + 110", [] { return Draw(51) * 100 + 110; },
                       {0x4006, 0x8b93c8f400000000}},
        ExpressionCase{"a faster plane, 0.01 + 0.001", [] { return kStep + 0.001; },
                       {0x3ff8, 0xb43957e000000000}},
        ExpressionCase{"the first step, 2 + 0.01", [] { return Real(2) + kStep; }, {0x4000, 0x80a3d70a00000000}},
        ExpressionCase{"the right plane's first step, 630 - 0.01", [] { return Real(630) - kStep; },
                       {0x4008, 0x9d7f5c28f6000000}},
        ExpressionCase{"a hit box's edge, x - 20 at x = 139.5773", [] { return Real(Draw(51) * 100 + 110) - 20; },
                       {0x4005, 0xef27920000000000}},
        ExpressionCase{"an explosion's radius, 20 x draw 3", [] { return Draw(3) * 20; },
                       {0x4002, 0xb9722a4000000000}},
        ExpressionCase{"its pitch, radius + 900", [] { return Real(Draw(3) * 20) + 900; },
                       {0x4008, 0xe3e5c8a800000000}},
        ExpressionCase{"a flak offset, 3 x the largest draw", [] { return Real(16777215.0f / 16777216.0f) * 3; },
                       {0x4000, 0xbfffff4000000000}},
        ExpressionCase{"the flak offset's floor", [] { return FloorOf(Real(16777215.0f / 16777216.0f) * 3); },
                       {0x4000, 0x8000000000000000}},
        ExpressionCase{"a tower's pitch, 400 - k", [] { return 400 - Real(307); }, {0x4005, 0xba00000000000000}},
        ExpressionCase{"a tenth as the game's constant, 0.1 x 3", [] { return Wide(0.1) * 3; },
                       {0x3ffd, 0x999999c000000000}},
        ExpressionCase{"a third, 1 / 3", [] { return Wide(1) / 3; }, {0x3ffd, 0xaaaaaaaaaaaaaaab}},
        ExpressionCase{"rounded in the extended format, 0.1 x 0.1 x 0.1", [] { return Wide(0.1) * 0.1 * 0.1; },
                       {0x3ff5, 0x83126ef9db22e979}},
        ExpressionCase{"a quotient of draws, draw 1 / draw 2", [] { return Wide(Draw(1)) / Draw(2); },
                       {0x3fff, 0xa94d782df705c98a}},
        ExpressionCase{"a cancellation, (2^24 + 20) - 20 - 0.5", [] { return Real(16777236) - 20 - Real(0.5); },
                       {0x4016, 0xffffff8000000000}},
        ExpressionCase{"a negative difference, 0.01 - 0.011", [] { return kStep - Real(kStep + 0.001); },
                       {0xbff5, 0x8312700000000000}}),
    [](const auto& info) { return "Expression" + std::to_string(info.index); });

// A plane flying across at one pace: every pass adds its step to the stored
// x and stores the sum, until the plane reaches its tower.
struct FlightCase {
  const char* what;
  int hits;  // steps added before the flight: 0.01, then 0.001 per hit
  bool left;
  int passes;
  uint32_t last_x;  // the stored x past the tower, as a single's bits
};

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.what; }

class FlightTest : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FlightTest, TakesTheSamePassesToTheSameLastPlace) {
  Real step = 0.01;
  for (int i = 0; i < GetParam().hits; ++i) step = step + 0.001;
  Real x = GetParam().left ? 2 : 630;
  int passes = 0;
  while (GetParam().left ? !(x > 265) : !(x < 410)) {
    x = GetParam().left ? Real(x + step) : Real(x - step);
    ++passes;
  }
  EXPECT_EQ(passes, GetParam().passes);
  EXPECT_EQ(BitsOf(x), GetParam().last_x) << std::hexfloat << x.value() << " 0x" << std::hex << BitsOf(x);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlightTest,
                         ::testing::Values(FlightCase{"left, first pace", 0, true, 26306, 0x438480f1},
                                           FlightCase{"right, first pace", 0, false, 21979, 0x43ccff68},
                                           FlightCase{"left after 7 hits", 7, true, 15472, 0x4384801e},
                                           FlightCase{"right after 30 hits", 30, false, 5502, 0x43ccfb45}),
                         [](const auto& info) { return "Flight" + std::to_string(info.index); });

// A field of the picture file and what it reads as: a single's bits, or the
// failure.
struct FieldCase {
  const char* field;
  uint32_t bits;
  ErrorCode failure = ErrorCode::UnprintableError;  // none
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.field; }

class NumberFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NumberFieldTest, ReadsAsTheX87UnitScalesIt) {
  if (GetParam().failure != ErrorCode::UnprintableError) {
    try {
      ScanNumber(GetParam().field);
      ADD_FAILURE() << GetParam().field << " read without failing";
    } catch (const FatalErrorSignal& signal) {
      EXPECT_EQ(signal.code, GetParam().failure) << GetParam().field;
    }
    return;
  }
  const Real r = ScanNumber(GetParam().field);
  EXPECT_EQ(BitsOf(r), GetParam().bits) << GetParam().field << " read as " << std::hexfloat << r.value() << " 0x" << std::hex << BitsOf(r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFieldTest,
    ::testing::Values(
        FieldCase{"305", 0x43988000}, FieldCase{"0.05", 0x3d4ccccd}, FieldCase{"-2.5", 0xc0200000},
        FieldCase{"666", 0x44268000},
        // the smallest normal single: below it a number reads as 0
        FieldCase{"1.1754943508222875E-38", 0x00800000}, FieldCase{"1.17549435E-38", 0x00000000},
        FieldCase{"1E-38", 0x00000000}, FieldCase{"-1E-45", 0x80000000},
        // the largest single, and where rounding to single would overflow
        FieldCase{"3.4028235E38", 0x7f7fffff}, FieldCase{"3.4028235677973362E38", 0x7f7fffff},
        FieldCase{"3.4028235677973366E38", 0, ErrorCode::Overflow}, FieldCase{"1.8E308", 0, ErrorCode::Overflow},
        FieldCase{"1E4932", 0, ErrorCode::Overflow}, FieldCase{"1E5000", 0, ErrorCode::Overflow},
        FieldCase{"1E-5000", 0x00000000},
        // nineteen digits kept, the rest only move the point
        FieldCase{"12345678901234567890123", 0x642750ae}, FieldCase{".1234567890123456789012", 0x3dfcd6ea},
        FieldCase{"9999999999999999999E-19", 0x3f800000}, FieldCase{"16777217", 0x4b800000},
        FieldCase{"16777219", 0x4b800002},
        // half a double step above a single's midpoint, less a hair: the
        // native library's 10^43 is one unit above the correctly rounded
        // power, and only with its very value does the quotient fall below
        // the midpoint and round down to the even single
        FieldCase{"8271808590720606483E-43", 0x17800002}, FieldCase{"1234567890123456789E-43", 0x1618d505},
        FieldCase{"1234567890123456789E-56", 0x00866ebb}),
    [](const auto& info) { return "Field" + std::to_string(info.index); });

}  // namespace
}  // namespace vq
