// The software extended type against the x87 unit itself: millions of
// operands of every kind, each result compared bit for bit.
#include "platform/soft_extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)

namespace vq {
namespace {

constexpr int kOperandsPerOperation = 3'000'000;
constexpr uint64_t kSeed = 0x5EED0F00D;

struct Bits {
  uint16_t sign_exponent = 0;
  uint64_t significand = 0;
  bool operator==(const Bits&) const = default;
};

Bits BitsOf(SoftExtended v) { return {v.sign_exponent(), v.significand()}; }
Bits BitsOf(long double v) { return BitsOf(SoftExtended(v)); }
SoftExtended SoftOf(Bits b) { return SoftExtended::FromBits(b.sign_exponent, b.significand); }
long double NativeOf(Bits b) { return SoftOf(b).ToNative(); }

std::string Describe(Bits b) {
  std::ostringstream out;
  out << std::hex << b.sign_exponent << ":" << b.significand;
  return out.str();
}

// Operands that reach every corner of the format: both ends of the exponent
// range, subnormals, zeros, infinities, NaNs of both kinds, significands
// with long runs of zeros (so that sums and products land on ties), and
// pairs close to each other (so that differences cancel).
class OperandSource {
 public:
  Bits Next() {
    const uint64_t sign = Below(2) << 15;
    switch (Below(16)) {
      case 0: return {static_cast<uint16_t>(sign), 0};
      case 1: return {static_cast<uint16_t>(sign | 0x7FFF), uint64_t{1} << 63};
      case 2: {  // a NaN, quiet or signalling, with some payload
        const uint64_t payload = Significand() & ~(uint64_t{1} << 63);
        return {static_cast<uint16_t>(sign | 0x7FFF), (uint64_t{1} << 63) | (payload == 0 ? 1 : payload)};
      }
      case 3: {  // subnormal
        const uint64_t m = (Significand() & ~(uint64_t{1} << 63)) >> Below(64);
        return {static_cast<uint16_t>(sign), m == 0 ? 1 : m};
      }
      case 4: return Normal(sign, 1 + Below(70));
      case 5: return Normal(sign, 0x7FFE - Below(70));
      case 6: return Normal(sign, 16383 - 40 + Below(80));  // around 1, where the game's values are
      case 7: {  // a single, as the game's variables are
        const float f = std::ldexp(static_cast<float>(Below(1 << 24)), static_cast<int>(Below(40)) - 30);
        return BitsOf(static_cast<long double>(sign ? -f : f));
      }
      default: return Normal(sign, 1 + Below(0x7FFE));
    }
  }

  // A second operand, often made from the first: near it, a significand's
  // width below it, its own magnitude, or with exponents that meet at the
  // ends of the range.
  Bits Partner(Bits a) {
    const int e = a.sign_exponent & 0x7FFF;
    const uint64_t sign = Below(2) << 15;
    switch (Below(8)) {
      case 0: {  // cancellation
        const int exponent = std::clamp(e + static_cast<int>(Below(3)) - 1, 1, 0x7FFE);
        const uint64_t m = (a.significand + Below(64) - 32) | (uint64_t{1} << 63);
        return {static_cast<uint16_t>(sign | exponent), m};
      }
      case 1: return Normal(sign, std::clamp(e - 62 + static_cast<int>(Below(6)), 1, 0x7FFE));  // ties
      case 2: return Normal(sign, std::clamp(0x7FFE - e + 16383 + static_cast<int>(Below(9)) - 4, 1, 0x7FFE));
      case 3: return Normal(sign, std::clamp(16383 + 16383 - e + static_cast<int>(Below(9)) - 4, 1, 0x7FFE));
      case 4: return Normal(sign, std::clamp(e - 16383 + static_cast<int>(Below(9)) - 4, 1, 0x7FFE));
      case 5: {  // the same magnitude: exact cancellation, or two NaNs alike but for sign and kind
        const uint64_t quiet = a.sign_exponent == (a.sign_exponent | 0x7FFF) ? Below(2) << 62 : 0;
        return {static_cast<uint16_t>(a.sign_exponent ^ sign), a.significand ^ quiet};
      }
      default: return Next();
    }
  }

  uint64_t Below(uint64_t n) { return rng_() % n; }

 private:
  // A significand with its integer bit and a random run of zeros below.
  uint64_t Significand() {
    const uint64_t m = rng_();
    const uint64_t kept = Below(4) == 0 ? m : m & (~uint64_t{0} << Below(64));
    return kept | (uint64_t{1} << 63);
  }
  Bits Normal(uint64_t sign, int exponent) { return {static_cast<uint16_t>(sign | exponent), Significand()}; }

  std::mt19937_64 rng_{kSeed};
};

// Collects the first few mismatches of an operation for the failure message.
class Mismatches {
 public:
  void Add(const std::string& what) {
    if (++count_ <= 8) text_ += "\n  " + what;
  }
  int count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  int count_ = 0;
  std::string text_;
};

struct BinaryCase {
  const char* name;
  std::function<long double(long double, long double)> native;
  std::function<SoftExtended(SoftExtended, SoftExtended)> soft;
};

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class BinaryOperationTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryOperationTest, GivesTheX87ResultBitForBit) {
  OperandSource source;
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const Bits b = source.Partner(a);
    const Bits native = BitsOf(GetParam().native(NativeOf(a), NativeOf(b)));
    const Bits soft = BitsOf(GetParam().soft(SoftOf(a), SoftOf(b)));
    if (native != soft)
      mismatches.Add(Describe(a) + " " + GetParam().name + " " + Describe(b) + ": x87 " + Describe(native) +
                     ", software " + Describe(soft));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, BinaryOperationTest,
    ::testing::Values(
        BinaryCase{"+", [](long double a, long double b) { return a + b; },
                   [](SoftExtended a, SoftExtended b) { return a + b; }},
        BinaryCase{"-", [](long double a, long double b) { return a - b; },
                   [](SoftExtended a, SoftExtended b) { return a - b; }},
        BinaryCase{"*", [](long double a, long double b) { return a * b; },
                   [](SoftExtended a, SoftExtended b) { return a * b; }},
        BinaryCase{"/", [](long double a, long double b) { return a / b; },
                   [](SoftExtended a, SoftExtended b) { return a / b; }}),
    [](const auto& info) {
      const std::string n = info.param.name;
      return n == "+" ? "Add" : n == "-" ? "Subtract" : n == "*" ? "Multiply" : "Divide";
    });

TEST(SoftExtendedComparison, AgreesWithTheX87UnitOnEveryPair) {
  OperandSource source;
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const Bits b = source.Below(8) == 0 ? a : source.Partner(a);
    const long double x = NativeOf(a), y = NativeOf(b);
    const SoftExtended s = SoftOf(a), t = SoftOf(b);
    const int native = (x < y) | (x > y) << 1 | (x <= y) << 2 | (x >= y) << 3 | (x == y) << 4 | (x != y) << 5;
    const int soft = (s < t) | (s > t) << 1 | (s <= t) << 2 | (s >= t) << 3 | (s == t) << 4 | (s != t) << 5;
    if (native != soft)
      mismatches.Add(Describe(a) + " against " + Describe(b) + ": x87 " + std::to_string(native) + ", software " +
                     std::to_string(soft));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

struct UnaryCase {
  const char* name;
  std::function<long double(long double)> native;
  std::function<SoftExtended(SoftExtended)> soft;
};

void PrintTo(const UnaryCase& c, std::ostream* os) { *os << c.name; }

class UnaryOperationTest : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryOperationTest, GivesTheX87ResultBitForBit) {
  OperandSource source;
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const Bits native = BitsOf(GetParam().native(NativeOf(a)));
    const Bits soft = BitsOf(GetParam().soft(SoftOf(a)));
    if (native != soft)
      mismatches.Add(std::string(GetParam().name) + " " + Describe(a) + ": x87 " + Describe(native) + ", software " +
                     Describe(soft));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

// Conversions out and back in: the round trip through a narrower type shows
// its rounding, and the way in is exact.
INSTANTIATE_TEST_SUITE_P(
    Operations, UnaryOperationTest,
    ::testing::Values(
        UnaryCase{"Negate", [](long double a) { return -a; }, [](SoftExtended a) { return -a; }},
        UnaryCase{"Floor", [](long double a) { return std::floor(a); }, [](SoftExtended a) { return Floor(a); }},
        UnaryCase{"NearestIntegral", [](long double a) { return std::nearbyint(a); },
                  [](SoftExtended a) { return NearestIntegral(a); }},
        UnaryCase{"ToFloat", [](long double a) { return static_cast<long double>(static_cast<float>(a)); },
                  [](SoftExtended a) { return SoftExtended(static_cast<float>(a)); }},
        UnaryCase{"ToDouble", [](long double a) { return static_cast<long double>(static_cast<double>(a)); },
                  [](SoftExtended a) { return SoftExtended(static_cast<double>(a)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoftExtendedConversion, NarrowsToTheSameFloatAndDoubleBits) {
  OperandSource source;
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const long double x = NativeOf(a);
    const SoftExtended s = SoftOf(a);
    const float nf = static_cast<float>(x), sf = static_cast<float>(s);
    const double nd = static_cast<double>(x), sd = static_cast<double>(s);
    if (std::memcmp(&nf, &sf, sizeof nf) != 0 || std::memcmp(&nd, &sd, sizeof nd) != 0)
      mismatches.Add("narrowing " + Describe(a));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

TEST(SoftExtendedConversion, TakesEveryKindOfFloatDoubleAndIntegerExactly) {
  std::mt19937_64 rng(kSeed);
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const uint64_t r = rng();
    const auto f = __builtin_bit_cast(float, static_cast<uint32_t>(r));
    const auto d = __builtin_bit_cast(double, r);
    const auto n = static_cast<int64_t>(r) >> (rng() % 64);
    const uint64_t u = r >> (rng() % 64);
    if (BitsOf(static_cast<long double>(f)) != BitsOf(SoftExtended(f))) mismatches.Add("float " + std::to_string(f));
    if (BitsOf(static_cast<long double>(d)) != BitsOf(SoftExtended(d))) mismatches.Add("double " + std::to_string(d));
    if (BitsOf(static_cast<long double>(n)) != BitsOf(SoftExtended(n))) mismatches.Add("int64 " + std::to_string(n));
    if (BitsOf(static_cast<long double>(u)) != BitsOf(SoftExtended(u))) mismatches.Add("uint64 " + std::to_string(u));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

TEST(SoftExtendedConversion, RoundsAndTruncatesToIntegersAsTheX87UnitDoes) {
  OperandSource source;
  Mismatches mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const long double x = NativeOf(a);
    const SoftExtended s = SoftOf(a);
    if (std::llrint(x) != NearestInt64(s)) mismatches.Add("nearest " + Describe(a));
    // Truncation is defined only inside the type's range.
    if (std::fabs(x) < 0x1p63L && static_cast<int64_t>(x) != static_cast<int64_t>(s))
      mismatches.Add("truncated " + Describe(a));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

TEST(SoftExtendedPowersOfTen, AreTheNativeLibrarysForEveryExponent) {
  Mismatches mismatches;
  // At run time, as the reader asks: the compiler would fold a constant
  // power to the correctly rounded one.
  const auto native_power = [](int64_t n) {
    volatile long double exponent = static_cast<long double>(n);
    return std::pow(10.0L, exponent);
  };
  for (int64_t n = 0; n <= 5000; ++n) {
    const Bits native = BitsOf(native_power(n));
    const Bits soft = BitsOf(SoftTenToThe(n));
    if (native != soft) mismatches.Add("10^" + std::to_string(n) + ": native " + Describe(native) + ", software " + Describe(soft));
  }
  for (int64_t n : {int64_t{10'000}, int64_t{2'000'000}})
    if (BitsOf(native_power(n)) != BitsOf(SoftTenToThe(n)))
      mismatches.Add("10^" + std::to_string(n));
  EXPECT_EQ(mismatches.count(), 0) << mismatches.text();
}

}  // namespace
}  // namespace vq

#endif
