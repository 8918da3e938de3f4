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
#include <cmath>
#include <cstring>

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
inline int64_t NearestInt64(const long double& v) {
#if defined(__x86_64__) || defined(__i386__)
  // Read from the value's bits where it is held: a normal value below 2^62
  // (integer bit set) and anything below the smallest normal one (which
  // rounds to 0) without the x87 unit, whose load and store would wait on
  // each other; everything else by the unit's own store.
  uint64_t significand;
  uint16_t sign_exponent;
  std::memcpy(&significand, &v, sizeof significand);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&v) + sizeof significand, sizeof sign_exponent);
  const int biased = sign_exponent & 0x7FFF;
  if (biased == 0) return 0;
  const int below = 16383 + 63 - biased;  // the value is significand / 2^below
  if (below >= 2 && (significand >> 63) != 0) {
    if (below > 64) return 0;  // below a half
    uint64_t whole = (significand >> 1) >> (below - 1);
    const uint64_t fraction = significand << (64 - below);  // its top bit is the half
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    if (fraction > kHalf || (fraction == kHalf && (whole & 1) != 0)) ++whole;
    return (sign_exponent & 0x8000) != 0 ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
  }
  int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(v) : "st");
  return n;
#else
  return std::llrint(v);
#endif
}
// 10^n for n >= 0.
inline long double TenToThe(int64_t n) { return std::pow(10.0L, static_cast<long double>(n)); }

}  // namespace vq
#endif
