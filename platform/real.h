// The game's numbers: every variable is a single-precision Real, every
// expression is worked out in the x87 extended format and rounded to single
// only when it is stored. Comparisons and conversions see the unrounded value.
//
//   Real x = plane.X + plane.Step;   // added in extended precision, stored rounded
//   if (plane.X > 265) ...           // compares the stored single exactly
//   if (sight.X > plane.X - 20) ...  // compares the unrounded difference
#pragma once

#include <cstdint>
#include <limits>

#include "platform/errors.h"
#include "platform/wide_value.h"

namespace vq {

static_assert(std::numeric_limits<float>::is_iec559, "Real must be IEEE single precision");

class Real;

// A value being computed: extended precision, not yet stored.
class Wide {
 public:
  constexpr Wide() = default;
  constexpr Wide(int v) : v_(v) {}
  // A constant enters the arithmetic as the single nearest to it: 0.05 is a
  // little above 0.05.
  constexpr Wide(double constant) : v_(static_cast<float>(constant)) {}
  constexpr Wide(Real r);
  static constexpr Wide Exactly(WideValue v) {
    Wide w;
    w.v_ = v;
    return w;
  }
  constexpr WideValue value() const { return v_; }

 private:
  friend int16_t RoundToInteger(const Wide& value);

  WideValue v_ = 0;
};

// A stored game variable.
class Real {
 public:
  constexpr Real() = default;
  constexpr Real(int v) : v_(static_cast<float>(v)) {}
  constexpr Real(double constant) : v_(static_cast<float>(constant)) {}
  constexpr Real(float v) : v_(v) {}
  // Storing an expression rounds it once, to nearest with ties to even.
  constexpr Real(Wide w) : v_(static_cast<float>(w.value())) {}
  constexpr float value() const { return v_; }

 private:
  float v_ = 0;
};

constexpr Wide::Wide(Real r) : v_(r.value()) {}

constexpr Wide operator+(Wide a, Wide b) { return Wide::Exactly(a.value() + b.value()); }
constexpr Wide operator-(Wide a, Wide b) { return Wide::Exactly(a.value() - b.value()); }
constexpr Wide operator*(Wide a, Wide b) { return Wide::Exactly(a.value() * b.value()); }
constexpr Wide operator/(Wide a, Wide b) { return Wide::Exactly(a.value() / b.value()); }
constexpr Wide operator-(Wide a) { return Wide::Exactly(-a.value()); }

constexpr bool operator<(Wide a, Wide b) { return a.value() < b.value(); }
constexpr bool operator>(Wide a, Wide b) { return a.value() > b.value(); }
constexpr bool operator<=(Wide a, Wide b) { return a.value() <= b.value(); }
constexpr bool operator>=(Wide a, Wide b) { return a.value() >= b.value(); }
constexpr bool operator==(Wide a, Wide b) { return a.value() == b.value(); }
constexpr bool operator!=(Wide a, Wide b) { return a.value() != b.value(); }

// The 16-bit integer nearest to the value, halves to even; "Overflow" outside
// -32,768 .. 32,767. The range is tested on the rounded integer: -32,768.5
// rounds to -32,768 (even) and 32,767.5 to 32,768, so that exactly the values
// from -32,768.5 up to but not including 32,767.5 are accepted (a NaN or a
// value beyond 64 bits rounds to the most negative integer and is refused).
[[gnu::always_inline]] inline int16_t RoundToInteger(const Wide& value) {
  const int64_t n = NearestInt64(value.v_);
  if (n < INT16_MIN || n > INT16_MAX) FatalError(ErrorCode::Overflow);
  return static_cast<int16_t>(n);
}

// The largest integral value not above the value, exact and unrounded.
Wide FloorOf(Wide value);

}  // namespace vq
