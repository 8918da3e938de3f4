#include "platform/number_format.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

struct FormatCase {
  float stored;  // the Real the number is held in
  const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.text; }

class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, GivesTheSignAndSevenSignificantDigits) {
  EXPECT_EQ(FormatNumber(Real(GetParam().stored)), GetParam().text);
}

// The printed examples of the score line and the title screen.
INSTANTIATE_TEST_SUITE_P(PrintedExamples, FormatNumberTest,
                         ::testing::Values(FormatCase{0.0f, " 0"}, FormatCase{50.0f, " 50"},
                                           FormatCase{1000.0f, " 1000"},
                                           FormatCase{10000.0f, " 10000"},
                                           FormatCase{9999950.0f, " 9999950"},
                                           FormatCase{10000000.0f, " 1E+07"},
                                           FormatCase{10000050.0f, " 1.000005E+07"},
                                           FormatCase{1234567.8f, " 1234568"},
                                           FormatCase{2.5f, " 2.5"}, FormatCase{0.5f, " .5"},
                                           FormatCase{0.0012345f, " .0012345"},
                                           FormatCase{0.00123456f, " 1.23456E-03"},
                                           FormatCase{0.00000001f, " 1E-08"},
                                           FormatCase{-1.0f, "-1"}));

// The eighth digit of the exact stored value carries into the seventh, and
// seven nines become a 1 one place higher.
INSTANTIATE_TEST_SUITE_P(
    Carry, FormatNumberTest,
    ::testing::Values(FormatCase{99999997952.0f, " 1E+11"},    // 9.9999997952E+10
                      FormatCase{999999995904.0f, " 1E+12"},   // 9.99999995904E+11
                      FormatCase{0.00000001f, " 1E-08"},       // 9.99999994E-09
                      FormatCase{0.0012345f, " .0012345"},     // 0.00123449997
                      FormatCase{9999999.0f, " 9999999"},      // no eighth digit
                      FormatCase{99999990.0f, " 9.999999E+07"},  // held as 99999992
                      // Exactly half way: the rule rounds up, where rounding to
                      // nearest-even would keep the 2.
                      FormatCase{1234562.5f, " 1234563"},
                      FormatCase{1e38f, " 1E+38"},             // 9.99999968E+37
                      FormatCase{123.456f, " 123.456"}));      // 123.456001

// Where the plain form ends and the scientific one begins.
INSTANTIATE_TEST_SUITE_P(
    ScientificBoundaries, FormatNumberTest,
    ::testing::Values(FormatCase{1234567.0f, " 1234567"}, FormatCase{12345670.0f, " 1.234567E+07"},
                      FormatCase{10000000.0f, " 1E+07"},      // one digit, e = 7 but k + e = 8
                      FormatCase{0.0000001f, " .0000001"},    // e = -7: still plain
                      FormatCase{0.0000012f, " .0000012"},
                      FormatCase{0.00000123f, " 1.23E-06"},   // e = -8
                      FormatCase{0.0001234567f, " 1.234567E-04"},
                      FormatCase{0.123f, " .123"}, FormatCase{12.5f, " 12.5"},
                      FormatCase{1.0f, " 1"}));

INSTANTIATE_TEST_SUITE_P(
    SignsAndExtremes, FormatNumberTest,
    ::testing::Values(FormatCase{-0.0f, " 0"}, FormatCase{-2.5f, "-2.5"},
                      FormatCase{-0.00000001f, "-1E-08"}, FormatCase{-12345670.0f, "-1.234567E+07"},
                      FormatCase{3.4028235e38f, " 3.402823E+38"},
                      FormatCase{1.17549435e-38f, " 1.175494E-38"},
                      FormatCase{1.4e-45f, " 1.401298E-45"}));  // the smallest single

TEST(FormatNumber, TheCarryCasesAreHeldAsTheirNeighbouringSingles) {
  // The cases above mean what they say only if the singles are these values.
  EXPECT_EQ(static_cast<double>(99999997952.0f), 99999997952.0);
  EXPECT_EQ(static_cast<double>(999999995904.0f), 999999995904.0);
  EXPECT_LT(static_cast<double>(0.00000001f), 0.00000001);
  EXPECT_LT(static_cast<double>(0.0012345f), 0.0012345);
  EXPECT_EQ(static_cast<double>(1234562.5f), 1234562.5);
}

TEST(GroupedDigits, GroupsTheDigitsBeforeThePointInThousands) {
  const struct {
    const char* number;
    const char* grouped;
  } cases[] = {
      {"0", "0"},       {"999", "999"},         {"1000", "1,000"},           {"1000000", "1,000,000"},
      {"-999", "-999"}, {"-1000", "-1,000"},    {"1234.5678", "1,234.5678"}, {"9999950", "9,999,950"},
      {"", ""},         {"-", "-"},             {".5", ".5"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedDigits(c.number), c.grouped) << c.number;
  // The longest pass number a replay takes typed, and the largest count.
  EXPECT_EQ(GroupedDigits(uint64_t{9'999'999'999}), "9,999,999,999");
  EXPECT_EQ(GroupedDigits(uint64_t{0}), "0");
  EXPECT_EQ(GroupedDigits(UINT64_MAX), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace vq
