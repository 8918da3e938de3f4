// The software extended type against the x87 unit itself: millions of
// operands of every kind for every operation, each result compared bit for
// bit. Where there is no x87 unit (WebAssembly) the same operands run through
// the software type alone, and a digest of its results must equal the one
// the x87 unit's results give.
#include "platform/soft_extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#define VQ_HAVE_X87 1
#else
#define VQ_HAVE_X87 0
#endif

namespace vq {
namespace {

constexpr int kOperandsPerOperation = 3'000'000;
constexpr uint64_t kSeed = 0x5EED0F00D;

struct Bits {
  uint16_t sign_exponent = 0;
  uint64_t significand = 0;
  bool operator==(const Bits&) const = default;
};

SoftExtended SoftOf(Bits b) { return SoftExtended::FromBits(b.sign_exponent, b.significand); }
Bits BitsOf(SoftExtended v) { return {v.sign_exponent(), v.significand()}; }

[[maybe_unused]] std::string Describe(Bits b) {
  std::ostringstream out;
  out << std::hex << b.sign_exponent << ":" << b.significand;
  return out.str();
}

// A result of any type as the bits that identify it.
Bits ResultOf(SoftExtended v) { return BitsOf(v); }
Bits ResultOf(float v) { return {0, __builtin_bit_cast(uint32_t, v)}; }
Bits ResultOf(double v) { return {0, __builtin_bit_cast(uint64_t, v)}; }
Bits ResultOf(int64_t v) { return {0, static_cast<uint64_t>(v)}; }
Bits ResultOf(int v) { return {0, static_cast<uint64_t>(v)}; }

#if VQ_HAVE_X87
long double NativeOf(Bits b) { return SoftOf(b).ToNative(); }
Bits ResultOf(long double v) { return BitsOf(SoftExtended(v)); }
// The native type's operations under the software type's names.
long double Floor(long double v) { return std::floor(v); }
long double NearestIntegral(long double v) { return std::nearbyint(v); }
int64_t NearestInt64(long double v) { return std::llrint(v); }
#endif

// All six comparisons at once.
template <class T>
int Comparisons(T a, T b) {
  return (a < b) | (a > b) << 1 | (a <= b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5;
}

// Truncation is defined only inside the integer's range.
template <class T>
int64_t TruncatedInRange(T a) {
  return a < T(0x1p63) && a > T(-0x1p63) ? static_cast<int64_t>(a) : 0;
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
      case 4: return Normal(sign, 1 + static_cast<int>(Below(70)));
      case 5: return Normal(sign, 0x7FFE - static_cast<int>(Below(70)));
      case 6: return Normal(sign, 16383 - 40 + static_cast<int>(Below(80)));  // around 1, where the game's values are
      case 7: {  // a single, as the game's variables are
        const auto significand = static_cast<float>(Below(1 << 24));  // drawn in this order everywhere
        const float f = std::ldexp(significand, static_cast<int>(Below(40)) - 30);
        return BitsOf(SoftExtended(sign ? -f : f));
      }
      default: return Normal(sign, 1 + static_cast<int>(Below(0x7FFE)));
    }
  }

  // A second operand, often made from the first: near it, a significand's
  // width below it, its own magnitude, or with exponents that meet at the
  // ends of the range.
  Bits Partner(Bits a) {
    const int e = a.sign_exponent & 0x7FFF;
    const uint64_t sign = Below(2) << 15;
    const auto near = [this](int exponent) {
      return std::clamp(exponent + static_cast<int>(Below(9)) - 4, 1, 0x7FFE);
    };
    switch (Below(8)) {
      case 0: {  // cancellation
        const int exponent = std::clamp(e + static_cast<int>(Below(3)) - 1, 1, 0x7FFE);
        const uint64_t m = (a.significand + Below(64) - 32) | (uint64_t{1} << 63);
        return {static_cast<uint16_t>(sign | exponent), m};
      }
      case 1: return Normal(sign, std::clamp(e - 62 + static_cast<int>(Below(6)), 1, 0x7FFE));  // ties
      case 2: return Normal(sign, near(0x7FFE - e + 16383));  // products at the top of the range
      case 3: return Normal(sign, near(16383 + 16383 - e));  // products near 1
      case 4: return Normal(sign, near(e - 16383));  // quotients at the top of the range
      case 5: {  // the same magnitude: exact cancellation, or two NaNs alike but for sign and kind
        const uint64_t quiet = (a.sign_exponent & 0x7FFF) == 0x7FFF ? Below(2) << 62 : 0;
        return {static_cast<uint16_t>(a.sign_exponent ^ sign), a.significand ^ quiet};
      }
      default: return Next();
    }
  }

  uint64_t Raw() { return rng_(); }
  uint64_t Below(uint64_t n) { return rng_() % n; }

 private:
  // A significand with its integer bit and, mostly, a run of zeros below.
  uint64_t Significand() {
    const uint64_t m = rng_();
    const uint64_t kept = Below(4) == 0 ? m : m & (~uint64_t{0} << Below(64));
    return kept | (uint64_t{1} << 63);
  }
  Bits Normal(uint64_t sign, int exponent) { return {static_cast<uint16_t>(sign | exponent), Significand()}; }

  std::mt19937_64 rng_{kSeed};
};

// FNV-1a over the results.
class Digest {
 public:
  void Add(Bits b) {
    Mix(b.sign_exponent);
    Mix(b.significand);
  }
  uint64_t value() const { return h_; }

 private:
  void Mix(uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h_ = (h_ ^ (v & 0xFF)) * 0x100000001B3;
  }
  uint64_t h_ = 0xCBF29CE484222325;
};

// One operation: what it gives for two operands (or, for a conversion into
// the type, for raw random bits `r`), worked out by the software type and,
// where there is one, by the x87 unit.
struct OperationCase {
  const char* name;
  std::function<Bits(Bits, Bits, uint64_t)> soft;
#if VQ_HAVE_X87
  std::function<Bits(Bits, Bits, uint64_t)> native;
#endif
  uint64_t digest;  // of the x87 unit's results over the operands below
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

#define VQ_LAMBDA(of, ...) \
  [](Bits x, Bits y, [[maybe_unused]] uint64_t r) { \
    [[maybe_unused]] const auto a = of(x); \
    [[maybe_unused]] const auto b = of(y); \
    using T [[maybe_unused]] = std::remove_const_t<decltype(a)>; \
    return ResultOf(__VA_ARGS__); \
  }
#if VQ_HAVE_X87
#define VQ_OPERATION(name, digest, ...) \
  OperationCase{name, VQ_LAMBDA(SoftOf, __VA_ARGS__), VQ_LAMBDA(NativeOf, __VA_ARGS__), digest}
#else
#define VQ_OPERATION(name, digest, ...) OperationCase{name, VQ_LAMBDA(SoftOf, __VA_ARGS__), digest}
#endif

class SoftExtendedOperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(SoftExtendedOperationTest, GivesTheX87ResultBitForBit) {
  OperandSource source;
  Digest digest;
  int mismatches = 0;
  std::string first_mismatches;
  for (int i = 0; i < kOperandsPerOperation; ++i) {
    const Bits a = source.Next();
    const Bits b = source.Below(8) == 0 ? a : source.Partner(a);
    const uint64_t r = source.Raw();
    const Bits soft = GetParam().soft(a, b, r);
    digest.Add(soft);
#if VQ_HAVE_X87
    const Bits native = GetParam().native(a, b, r);
    if (native != soft && ++mismatches <= 8)
      first_mismatches += "\n  " + Describe(a) + ", " + Describe(b) + ", " + std::to_string(r) + ": x87 " +
                          Describe(native) + ", software " + Describe(soft);
#endif
  }
  EXPECT_EQ(mismatches, 0) << GetParam().name << first_mismatches;
  EXPECT_EQ(digest.value(), GetParam().digest) << GetParam().name << ": 0x" << std::hex << digest.value();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SoftExtendedOperationTest,
    ::testing::Values(
        VQ_OPERATION("Add", 0xcd8ebafa1543cbfc, a + b),
        VQ_OPERATION("Subtract", 0x79e3bf516f32bc30, a - b),
        VQ_OPERATION("Multiply", 0x3c4e888b3acdd707, a * b),
        VQ_OPERATION("Divide", 0xfd46c7ab20b9fdad, a / b),
        VQ_OPERATION("Compare", 0x3f7ad0468d3b6559, Comparisons(a, b)),
        VQ_OPERATION("Negate", 0x1e8bd29342331a42, -a),
        VQ_OPERATION("Floor", 0xbb89e02d02c85a31, Floor(a)),
        VQ_OPERATION("NearestIntegral", 0x3c8df2a7dba02bb1, NearestIntegral(a)),
        VQ_OPERATION("NearestInteger", 0xd6aca0ac195b623b, NearestInt64(a)),
        VQ_OPERATION("Truncate", 0xcdb43b83e60e4678, TruncatedInRange(a)),
        VQ_OPERATION("ToFloat", 0x6d9e70af5d41890b, static_cast<float>(a)),
        VQ_OPERATION("ToDouble", 0xb1513ce13a5a0738, static_cast<double>(a)),
        VQ_OPERATION("FromFloat", 0xc83996b384583565, T(__builtin_bit_cast(float, static_cast<uint32_t>(r)))),
        VQ_OPERATION("FromDouble", 0x4528cd30ac1045ea, T(__builtin_bit_cast(double, r))),
        VQ_OPERATION("FromInt64", 0x69d23db51ac1d58c, T(static_cast<int64_t>(r) >> (r % 64))),
        VQ_OPERATION("FromUint64", 0x88ba43ab6157ccbe, T(r >> (r % 61)))),
    [](const auto& info) { return std::string(info.param.name); });

// Sums and differences, either way round, whose smaller operand lies 0 to
// 130 places below the larger one, with its low bits set or clear just
// where the rounding turns on them: they round as in the x87 unit.
TEST(SoftExtendedSums, RoundAsTheX87UnitAtEveryDistanceBetweenTheOperands) {
  constexpr uint64_t kNativeDigest = 0xd6ea3d8290b89895;  // of the x87 unit's results below
  constexpr uint64_t kTop = uint64_t{1} << 63;
  const uint64_t larger[] = {kTop, kTop | 1, ~uint64_t{0}};
  const uint64_t lower_bits[] = {0, 1, 2, 3, 0x5555555555555555, 0x3FFFFFFFFFFFFFFF, 0x4000000000000000,
                                 0x4000000000000001, 0x7FFFFFFFFFFFFFFF};
  Digest digest;
  std::string mismatches;
  for (int distance = 0; distance <= 130; ++distance)
    for (const uint64_t high : larger)
      for (const uint64_t low : lower_bits)
        for (int signs = 0; signs < 4; ++signs)
          for (const bool subtract : {false, true})
            for (const bool swapped : {false, true}) {
              Bits x{static_cast<uint16_t>((signs & 1 ? 0x8000 : 0) | 16383), high};
              Bits y{static_cast<uint16_t>((signs & 2 ? 0x8000 : 0) | (16383 - distance)), kTop | low};
              if (swapped) std::swap(x, y);
              const SoftExtended a = SoftOf(x), b = SoftOf(y);
              const Bits soft = BitsOf(subtract ? a - b : a + b);
              digest.Add(soft);
#if VQ_HAVE_X87
              const long double p = NativeOf(x), q = NativeOf(y);
              const Bits native = ResultOf(subtract ? p - q : p + q);
              if (native != soft && mismatches.size() < 2000)
                mismatches += "\n  " + Describe(x) + (subtract ? " - " : " + ") + Describe(y) + ": x87 " +
                              Describe(native) + ", software " + Describe(soft);
#endif
            }
  EXPECT_EQ(mismatches, "");
  EXPECT_EQ(digest.value(), kNativeDigest) << "0x" << std::hex << digest.value();
}

TEST(SoftExtendedPowersOfTen, AreTheNativeLibrarysForEveryExponent) {
  constexpr uint64_t kNativeDigest = 0xcec6d73f5ec8ec0e;  // of the native library's powers 10^0 to 10^5000
  Digest digest;
  std::string mismatches;
  for (int64_t n = 0; n <= 5000; ++n) {
    const Bits soft = BitsOf(SoftTenToThe(n));
    digest.Add(soft);
#if VQ_HAVE_X87
    // At run time, as the reader asks: the compiler would fold a constant
    // power to the correctly rounded one.
    volatile long double exponent = static_cast<long double>(n);
    const Bits native = ResultOf(std::pow(10.0L, exponent));
    if (native != soft) mismatches += "\n  10^" + std::to_string(n) + ": native " + Describe(native) + ", software " + Describe(soft);
#endif
  }
  EXPECT_EQ(mismatches, "");
  EXPECT_EQ(digest.value(), kNativeDigest) << "0x" << std::hex << digest.value();
  EXPECT_EQ(BitsOf(SoftTenToThe(2'000'000)), BitsOf(SoftTenToThe(5000))) << "infinite";
}

}  // namespace
}  // namespace vq
