#include "platform/real.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(RealArithmetic, StoringRoundsButComparingSeesTheUnroundedValue) {
  // 0.01 is not exact in single precision; the sum is worked out wide.
  Real x = 2;
  Real step = 0.01;
  const Wide sum = x + step;
  Real stored = sum;
  EXPECT_NE(sum.value(), static_cast<long double>(stored.value()));
  EXPECT_EQ(stored.value(), 2.01f);
}

}  // namespace
}  // namespace vq
