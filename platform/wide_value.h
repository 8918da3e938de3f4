// The number type in which the game's expressions are worked out: the x87
// double-extended format. Where the compiler's long double is that format it
// is used as it is; elsewhere (WebAssembly, or natively when VQ_SOFT_WIDE is
// defined, to test it) the software model of it. The helpers below have the
// same names for both.
#pragma once

#include <cstdint>
#include <limits>

#if defined(__EMSCRIPTEN__) || defined(VQ_SOFT_WIDE)
#include "platform/soft_extended.h"

namespace vq {
using WideValue = SoftExtended;
inline WideValue TenToThe(int64_t n) { return SoftTenToThe(n); }
}  // namespace vq

#else
#include <array>
#include <cmath>

namespace vq {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the game's arithmetic needs the 64-bit significand of the x87 extended format");

using WideValue = long double;

inline bool SignBit(long double v) { return std::signbit(v); }
inline bool IsNaN(long double v) { return std::isnan(v); }
// The integral value nearest, halves to even.
inline long double NearestIntegral(long double v) { return std::nearbyint(v); }
inline long double Floor(long double v) { return std::floor(v); }
// The nearest integer, halves to even; the most negative one for a NaN or a
// value beyond 64 bits, as the library's llrint gives it at the x87 unit's
// default rounding.
[[gnu::always_inline]] inline int64_t NearestInt64(const long double& v) {
#if defined(__x86_64__) || defined(__i386__)
  // The unit's own store of an integer, straight from the register where
  // the caller worked the value out: inlined, nothing goes through memory
  // but the integer itself.
  int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(v) : "st");
  return n;
#else
  return std::llrint(v);
#endif
}
// 10^n for n >= 0, as the library's powl gives it; up to 10^27 the powers
// are whole numbers the format holds exactly, which it gives as they are.
inline long double TenToThe(int64_t n) {
  constexpr int kExactPowers = 28;  // 5^27 < 2^64
  static constexpr auto kPowers = [] {
    std::array<long double, kExactPowers> p{};
    p[0] = 1;
    for (int i = 1; i < kExactPowers; ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  if (n < kExactPowers) return kPowers[static_cast<size_t>(n)];
  return std::pow(10.0L, static_cast<long double>(n));
}

}  // namespace vq
#endif
