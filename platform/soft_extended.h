// The x87 double-extended format worked out in software, for machines whose
// own long double is something else: a 64-bit significand with an explicit
// integer bit and a 15-bit exponent, every result rounded once to nearest
// with ties to even, with gradual underflow, signed zeros, infinities and
// NaNs as the x87 unit makes them. Each operation gives bit for bit what the
// x87 unit gives at its default 64-bit precision.
//
//   SoftExtended x = 0.1f;            // exact: every float and double is
//   SoftExtended y = x * 3 - 1;       // rounded once per operation
//   float stored = static_cast<float>(y);
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace vq {

class SoftExtended;

namespace soft_extended {

using Wide128 = unsigned __int128;

inline constexpr int kBias = 16383;
inline constexpr uint16_t kTopExponent = 0x7FFF;  // infinities and NaNs
inline constexpr uint16_t kSignBit = 0x8000;
inline constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
inline constexpr uint64_t kQuietBit = uint64_t{1} << 62;

// A binary format as far as rounding is concerned: its significand's width
// and the place value of its lowest bit at the bottom of its range.
struct Format {
  int precision;
  int lowest_exponent;
  int bias;
  int top_exponent;  // the biased exponent of infinities
};
inline constexpr Format kExtended{64, 1 - kBias - 63, kBias, kTopExponent};
inline constexpr Format kDouble{53, -1074, 1023, 2047};
inline constexpr Format kSingle{24, -149, 127, 255};
// Whole numbers: rounding to it rounds to an integral value.
inline constexpr Format kIntegral{64, 0, 0, 1 << 30};

enum class Kind : uint8_t { Zero, Finite, Infinite, NaN };

// A value taken apart: significand x 2^exponent, the significand normalised
// to have its bit 63 set when the value is finite and not zero.
struct Parts {
  Kind kind = Kind::Zero;
  bool negative = false;
  int exponent = 0;
  uint64_t significand = 0;
};

// A rounded result in some format: significand x 2^exponent with the
// significand below 2^precision; `overflow` when it is beyond the largest
// finite value.
struct Rounded {
  uint64_t significand = 0;
  int exponent = 0;
  bool overflow = false;
};

constexpr int BitLength(Wide128 w) {
  const auto high = static_cast<uint64_t>(w >> 64);
  const auto low = static_cast<uint64_t>(w);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// Rounds w x 2^exponent (w not zero) to the format, to nearest with ties to
// even, denormalising below its smallest normal value.
constexpr Rounded Round(Wide128 w, int exponent, const Format& f) {
  int shift = BitLength(w) - f.precision;
  if (exponent + shift < f.lowest_exponent) shift = f.lowest_exponent - exponent;
  Rounded r;
  if (shift <= 0) {
    r.significand = static_cast<uint64_t>(w << -shift);  // exact
  } else {
    bool round_bit = false, sticky = false;
    if (shift > 128) {
      sticky = true;  // the whole value lies below half a unit
    } else if (shift == 128) {
      round_bit = (w >> 127) != 0;
      sticky = (w << 1) != 0;
    } else {
      const Wide128 half = Wide128{1} << (shift - 1);
      r.significand = static_cast<uint64_t>(w >> shift);
      round_bit = (w & half) != 0;
      sticky = (w & (half - 1)) != 0;
    }
    if (round_bit && (sticky || (r.significand & 1) != 0)) {
      ++r.significand;
      if (r.significand == (f.precision == 64 ? 0 : uint64_t{1} << f.precision)) {
        r.significand = uint64_t{1} << (f.precision - 1);
        ++shift;
      }
    }
  }
  r.exponent = exponent + shift;
  r.overflow = r.exponent + (f.precision - 1) + f.bias >= f.top_exponent;
  return r;
}

// The biased exponent field of a rounded finite result that did not
// overflow: 0 for a subnormal one.
constexpr unsigned BiasedExponent(const Rounded& r, const Format& f) {
  if ((r.significand >> (f.precision - 1)) == 0) return 0;
  return static_cast<unsigned>(r.exponent + (f.precision - 1) + f.bias);
}

}  // namespace soft_extended

class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  template <std::integral I>
  constexpr SoftExtended(I v) {  // exact
    const bool negative = v < 0;
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    *this = magnitude == 0 ? Zero(false) : Exact(negative, magnitude, 0);
  }
  constexpr SoftExtended(float v) {  // exact
    const auto bits = __builtin_bit_cast(uint32_t, v);
    *this = FromBinary(bits >> 31, (bits >> 23) & 0xFF, bits & 0x7FFFFF, soft_extended::kSingle);
  }
  constexpr SoftExtended(double v) {  // exact
    const auto bits = __builtin_bit_cast(uint64_t, v);
    *this = FromBinary(bits >> 63, (bits >> 52) & 0x7FF, bits & 0xFFFFFFFFFFFFF, soft_extended::kDouble);
  }
#if defined(__x86_64__) || defined(__i386__)
  // Where long double is the x87 format itself: its bits, unchanged.
  SoftExtended(long double v);
  long double ToNative() const;
#endif

  // w x 2^exponent, rounded once.
  static constexpr SoftExtended Scaled(bool negative, soft_extended::Wide128 w, int exponent) {
    return w == 0 ? Zero(negative) : FromRounded(negative, w, exponent);
  }
  static constexpr SoftExtended FromBits(uint16_t sign_exponent, uint64_t significand) {
    SoftExtended x;
    x.sign_exponent_ = sign_exponent;
    x.significand_ = significand;
    return x;
  }
  constexpr uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr uint64_t significand() const { return significand_; }

  // Rounded once, to nearest with ties to even; a NaN keeps its sign and
  // the leading bits of its payload.
  explicit constexpr operator float() const {
    return __builtin_bit_cast(float, static_cast<uint32_t>(ToBinary(soft_extended::kSingle)));
  }
  explicit constexpr operator double() const {
    return __builtin_bit_cast(double, ToBinary(soft_extended::kDouble));
  }
  // Toward zero, through a 64-bit signed integer: outside its range (and
  // for a NaN) the x87 unit's "integer indefinite", its most negative value.
  template <std::integral I>
  explicit constexpr operator I() const {
    return static_cast<I>(TruncatedToInt64());
  }

  constexpr bool IsNaN() const { return Unpack().kind == soft_extended::Kind::NaN; }
  constexpr bool SignBit() const { return (sign_exponent_ & soft_extended::kSignBit) != 0; }

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) { return Multiply(a, b); }
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return Divide(a, b); }
  friend constexpr SoftExtended operator-(SoftExtended a) {
    return FromBits(a.sign_exponent_ ^ soft_extended::kSignBit, a.significand_);
  }

  friend constexpr bool operator<(SoftExtended a, SoftExtended b) { return Compare(a, b) == Order::Less; }
  friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return Compare(a, b) == Order::Greater; }
  friend constexpr bool operator<=(SoftExtended a, SoftExtended b) {
    const Order o = Compare(a, b);
    return o == Order::Less || o == Order::Equal;
  }
  friend constexpr bool operator>=(SoftExtended a, SoftExtended b) {
    const Order o = Compare(a, b);
    return o == Order::Greater || o == Order::Equal;
  }
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b) == Order::Equal; }
  friend constexpr bool operator!=(SoftExtended a, SoftExtended b) { return Compare(a, b) != Order::Equal; }

  // The integral value nearest, halves to even (the x87 unit's frndint at
  // its default rounding).
  constexpr SoftExtended NearestIntegral() const {
    const soft_extended::Parts p = Unpack();
    if (p.kind == soft_extended::Kind::NaN) return Quieted();
    if (p.kind != soft_extended::Kind::Finite || p.exponent >= 0) return *this;
    const soft_extended::Rounded r = soft_extended::Round(p.significand, p.exponent, soft_extended::kIntegral);
    return r.significand == 0 ? Zero(p.negative) : FromRounded(p.negative, r.significand, r.exponent);
  }
  // The nearest integer, halves to even, through a 64-bit signed integer:
  // outside its range (and for a NaN) the "integer indefinite", as the x87
  // unit stores it at its default rounding. It never fails, and says so,
  // which spares the browser's build a way round at each of its many calls.
  constexpr int64_t NearestInt64() const noexcept {
    using namespace soft_extended;
    constexpr int64_t kIndefinite = std::numeric_limits<int64_t>::min();
    // A normal value (integer bit set) from a half up to 2^62 straight from
    // its bits: the whole part, and the fraction with the half as its top bit.
    const int below = kBias + 63 - (sign_exponent_ & kTopExponent);  // the value is significand / 2^below
    if (below >= 2 && below <= 64 && (significand_ & kIntegerBit) != 0) {
      uint64_t whole = (significand_ >> 1) >> (below - 1);
      const uint64_t fraction = significand_ << (64 - below);
      if (fraction > kIntegerBit || (fraction == kIntegerBit && (whole & 1) != 0)) ++whole;
      return SignBit() ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
    }
    const Parts p = Unpack();
    if (p.kind == Kind::Zero) return 0;
    if (p.kind != Kind::Finite || p.exponent >= 0) return kIndefinite;
    // Below 2^63 now: the whole part, the first bit below it and whether
    // any further bit is set.
    const int shift = -p.exponent;
    uint64_t whole = 0;
    bool round_bit = false, sticky = true;
    if (shift < 64) {
      whole = p.significand >> shift;
      round_bit = ((p.significand >> (shift - 1)) & 1) != 0;
      sticky = (p.significand & ((uint64_t{1} << (shift - 1)) - 1)) != 0;
    } else if (shift == 64) {
      round_bit = true;  // the significand's top bit is set
      sticky = (p.significand << 1) != 0;
    }
    if (round_bit && (sticky || (whole & 1) != 0)) ++whole;
    if (whole > (p.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return kIndefinite;
    return p.negative ? static_cast<int64_t>(uint64_t{0} - whole) : static_cast<int64_t>(whole);
  }
  // The largest integral value not above.
  constexpr SoftExtended Floor() const {
    const soft_extended::Parts p = Unpack();
    if (p.kind == soft_extended::Kind::NaN) return Quieted();
    if (p.kind != soft_extended::Kind::Finite || p.exponent >= 0) return *this;
    uint64_t whole = p.exponent <= -64 ? 0 : p.significand >> -p.exponent;
    const bool fraction = p.exponent <= -64 || (p.significand & ((uint64_t{1} << -p.exponent) - 1)) != 0;
    if (p.negative && fraction) ++whole;
    return whole == 0 ? Zero(p.negative) : FromRounded(p.negative, whole, 0);
  }

 private:
  enum class Order : uint8_t { Less, Equal, Greater, Unordered };

  static constexpr SoftExtended Zero(bool negative) {
    return FromBits(negative ? soft_extended::kSignBit : 0, 0);
  }
  static constexpr SoftExtended Infinity(bool negative) {
    return FromBits((negative ? soft_extended::kSignBit : 0) | soft_extended::kTopExponent,
                    soft_extended::kIntegerBit);
  }
  // What the x87 unit gives for an invalid operation: the "real indefinite".
  static constexpr SoftExtended Indefinite() {
    return FromBits(soft_extended::kSignBit | soft_extended::kTopExponent,
                    soft_extended::kIntegerBit | soft_extended::kQuietBit);
  }
  constexpr SoftExtended Quieted() const { return FromBits(sign_exponent_, significand_ | soft_extended::kQuietBit); }

  constexpr soft_extended::Parts Unpack() const {
    using namespace soft_extended;
    Parts p;
    p.negative = SignBit();
    const int biased = sign_exponent_ & kTopExponent;
    if (biased == kTopExponent) {
      p.kind = (significand_ << 1) == 0 ? Kind::Infinite : Kind::NaN;
    } else if (significand_ == 0) {
      p.kind = Kind::Zero;
    } else {
      p.kind = Kind::Finite;
      const int leading = __builtin_clzll(significand_);
      p.significand = significand_ << leading;
      p.exponent = (biased == 0 ? 1 : biased) - kBias - 63 - leading;
    }
    return p;
  }

  // w x 2^exponent (w not zero), which the format holds exactly: the
  // significand shifted up to its integer bit, nothing to round.
  static constexpr SoftExtended Exact(bool negative, uint64_t w, int exponent) {
    using namespace soft_extended;
    const int leading = __builtin_clzll(w);
    const auto biased = static_cast<unsigned>(exponent - leading + 63 + kBias);
    return FromBits(static_cast<uint16_t>((negative ? kSignBit : 0) | biased), w << leading);
  }

  // w x 2^exponent (w not zero), rounded once.
  static constexpr SoftExtended FromRounded(bool negative, soft_extended::Wide128 w, int exponent) {
    using namespace soft_extended;
    const Rounded r = Round(w, exponent, kExtended);
    if (r.overflow) return Infinity(negative);
    if (r.significand == 0) return Zero(negative);
    return FromBits(static_cast<uint16_t>((negative ? kSignBit : 0) | BiasedExponent(r, kExtended)), r.significand);
  }

  static constexpr SoftExtended FromBinary(uint64_t sign, unsigned biased, uint64_t fraction,
                                           const soft_extended::Format& f) {
    using namespace soft_extended;
    const bool negative = sign != 0;
    const int fraction_bits = f.precision - 1;
    if (biased == static_cast<unsigned>(f.top_exponent)) {
      if (fraction == 0) return Infinity(negative);
      // A signalling NaN is quietened as it is loaded.
      return FromBits((negative ? kSignBit : 0) | kTopExponent,
                      kIntegerBit | kQuietBit | (fraction << (63 - fraction_bits)));
    }
    if (biased == 0 && fraction == 0) return Zero(negative);
    const uint64_t significand = biased == 0 ? fraction : fraction | (uint64_t{1} << fraction_bits);
    const int exponent = (biased == 0 ? 1 : static_cast<int>(biased)) - f.bias - fraction_bits;
    return Exact(negative, significand, exponent);  // a narrower format: every value fits
  }

  constexpr uint64_t ToBinary(const soft_extended::Format& f) const {
    using namespace soft_extended;
    const Parts p = Unpack();
    const int fraction_bits = f.precision - 1;
    const uint64_t sign = uint64_t{p.negative} << (f.precision == 24 ? 31 : 63);
    const uint64_t top = static_cast<uint64_t>(f.top_exponent) << fraction_bits;
    switch (p.kind) {
      case Kind::Zero: return sign;
      case Kind::Infinite: return sign | top;
      case Kind::NaN: return sign | top | ((significand_ << 1) >> (64 - fraction_bits)) | (uint64_t{1} << (fraction_bits - 1));
      case Kind::Finite: break;
    }
    const Rounded r = Round(p.significand, p.exponent, f);
    if (r.overflow) return sign | top;
    const uint64_t fraction = r.significand & ((uint64_t{1} << fraction_bits) - 1);
    return sign | (uint64_t{BiasedExponent(r, f)} << fraction_bits) | fraction;
  }

  constexpr int64_t TruncatedToInt64() const {
    using namespace soft_extended;
    constexpr int64_t kIndefinite = std::numeric_limits<int64_t>::min();
    const Parts p = Unpack();
    if (p.kind == Kind::Zero) return 0;
    if (p.kind != Kind::Finite || p.exponent >= 0) return kIndefinite;
    const uint64_t whole = p.exponent <= -64 ? 0 : p.significand >> -p.exponent;
    if (whole > (p.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return kIndefinite;
    return p.negative ? static_cast<int64_t>(uint64_t{0} - whole) : static_cast<int64_t>(whole);
  }

  // The x87 unit's choice when an operand is a NaN: a quiet NaN before a
  // signalling one, else the larger significand; always returned quiet.
  static constexpr SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) {
    const bool a_nan = a.IsNaN(), b_nan = b.IsNaN();
    if (!b_nan) return a.Quieted();
    if (!a_nan) return b.Quieted();
    const bool a_quiet = (a.significand_ & soft_extended::kQuietBit) != 0;
    const bool b_quiet = (b.significand_ & soft_extended::kQuietBit) != 0;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    const uint64_t a_payload = a.significand_ | soft_extended::kQuietBit;
    const uint64_t b_payload = b.significand_ | soft_extended::kQuietBit;
    if (a_payload != b_payload) return a_payload > b_payload ? a.Quieted() : b.Quieted();
    return a.SignBit() ? b.Quieted() : a.Quieted();  // the positive one of two alike
  }

  static constexpr SoftExtended Add(SoftExtended a, SoftExtended b, bool subtract) {
    if (SoftExtended sum; AddNormals(a, b, subtract, sum)) return sum;
    return AddAny(a, b, subtract);
  }

  // Out of line, so that the common case keeps its values in registers.
  [[gnu::noinline]] static constexpr SoftExtended AddAny(SoftExtended a, SoftExtended b, bool subtract) {
    using namespace soft_extended;
    Parts x = a.Unpack(), y = b.Unpack();
    if (x.kind == Kind::NaN || y.kind == Kind::NaN) return PropagateNaN(a, b);
    if (subtract) y.negative = !y.negative;
    if (x.kind == Kind::Infinite || y.kind == Kind::Infinite) {
      if (x.kind == y.kind && x.negative != y.negative) return Indefinite();
      return Infinity(x.kind == Kind::Infinite ? x.negative : y.negative);
    }
    if (y.kind == Kind::Zero) return x.kind == Kind::Zero ? Zero(x.negative && y.negative) : a;
    if (x.kind == Kind::Zero) return subtract ? -b : b;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
      const Parts larger = y;
      y = x;
      x = larger;
    }
    // 62 spare bits below each significand keep a difference exact enough
    // to round; whatever is shifted out beyond them counts as a sticky bit.
    const int distance = x.exponent - y.exponent;
    const Wide128 wx = Wide128{x.significand} << 62;
    Wide128 wy = Wide128{y.significand} << 62;
    if (distance > 126) {
      wy = 1;
    } else if (distance > 0) {
      const bool lost = (wy & ((Wide128{1} << distance) - 1)) != 0;
      wy = (wy >> distance) | Wide128{lost};
    }
    const Wide128 w = x.negative == y.negative ? wx + wy : wx - wy;
    if (w == 0) return Zero(false);
    return FromRounded(x.negative, w, x.exponent - 62);
  }

  // The common case of Add: two normal values (integer bit set) whose
  // exponents lie at most 63 apart, and a normal result. Aligned 63 bits up,
  // the sum or difference is exact in 128 bits and rounded once into `sum`;
  // false for anything else.
  static constexpr bool AddNormals(SoftExtended a, SoftExtended b, bool subtract, SoftExtended& sum) {
    using namespace soft_extended;
    const auto normal = [](SoftExtended v) {
      const int biased = v.sign_exponent_ & kTopExponent;
      return biased != 0 && biased != kTopExponent && (v.significand_ & kIntegerBit) != 0;
    };
    if (!normal(a) || !normal(b)) return false;
    // The larger magnitude first, as plain numbers.
    uint32_t x_sign_exponent = a.sign_exponent_, y_sign_exponent = b.sign_exponent_ ^ (subtract ? kSignBit : 0);
    uint64_t x_significand = a.significand_, y_significand = b.significand_;
    const auto smaller = [](uint32_t p_sign_exponent, uint64_t p, uint32_t q_sign_exponent, uint64_t q) {
      const uint32_t p_exponent = p_sign_exponent & kTopExponent, q_exponent = q_sign_exponent & kTopExponent;
      return p_exponent < q_exponent || (p_exponent == q_exponent && p < q);
    };
    if (smaller(x_sign_exponent, x_significand, y_sign_exponent, y_significand)) {
      std::swap(x_sign_exponent, y_sign_exponent);
      std::swap(x_significand, y_significand);
    }
    const int distance = static_cast<int>(x_sign_exponent & kTopExponent) - static_cast<int>(y_sign_exponent & kTopExponent);
    if (distance > 63) return false;
    const Wide128 wx = Wide128{x_significand} << 63;
    const Wide128 wy = (Wide128{y_significand} << 63) >> distance;
    const Wide128 w = ((x_sign_exponent ^ y_sign_exponent) & kSignBit) == 0 ? wx + wy : wx - wy;
    if (w == 0) {
      sum = Zero(false);
      return true;
    }
    const int leading = 128 - BitLength(w);
    const Wide128 normalised = w << leading;
    uint64_t significand = static_cast<uint64_t>(normalised >> 64);
    const auto rest = static_cast<uint64_t>(normalised);  // its top bit is the half
    int biased = static_cast<int>(x_sign_exponent & kTopExponent) + 1 - leading;
    if (rest > kIntegerBit || (rest == kIntegerBit && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = kIntegerBit;
        ++biased;
      }
    }
    if (biased < 1 || biased >= kTopExponent) return false;
    sum = FromBits(static_cast<uint16_t>((x_sign_exponent & kSignBit) | biased), significand);
    return true;
  }

  static constexpr SoftExtended Multiply(SoftExtended a, SoftExtended b) {
    using namespace soft_extended;
    const Parts x = a.Unpack(), y = b.Unpack();
    if (x.kind == Kind::NaN || y.kind == Kind::NaN) return PropagateNaN(a, b);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::Infinite || y.kind == Kind::Infinite) {
      if (x.kind == Kind::Zero || y.kind == Kind::Zero) return Indefinite();
      return Infinity(negative);
    }
    if (x.kind == Kind::Zero || y.kind == Kind::Zero) return Zero(negative);
    return FromRounded(negative, Wide128{x.significand} * y.significand, x.exponent + y.exponent);
  }

  static constexpr SoftExtended Divide(SoftExtended a, SoftExtended b) {
    using namespace soft_extended;
    const Parts x = a.Unpack(), y = b.Unpack();
    if (x.kind == Kind::NaN || y.kind == Kind::NaN) return PropagateNaN(a, b);
    const bool negative = x.negative != y.negative;
    if (x.kind == y.kind && (x.kind == Kind::Infinite || x.kind == Kind::Zero)) return Indefinite();
    if (x.kind == Kind::Infinite || y.kind == Kind::Zero) return Infinity(negative);
    if (x.kind == Kind::Zero || y.kind == Kind::Infinite) return Zero(negative);
    // 2^64 x / y lies in (2^63, 2^65); two more quotient bits and the
    // remainder as a sticky bit make room to round.
    const Wide128 numerator = Wide128{x.significand} << 64;
    const Wide128 quotient = numerator / y.significand;
    const Wide128 remainder = (numerator % y.significand) << 2;
    const Wide128 more = remainder / y.significand;
    const bool inexact = remainder % y.significand != 0;
    const Wide128 w = (((quotient << 2) | more) << 1) | Wide128{inexact};
    return FromRounded(negative, w, x.exponent - y.exponent - 64 - 3);
  }

  static constexpr Order Compare(SoftExtended a, SoftExtended b) {
    using namespace soft_extended;
    const Parts x = a.Unpack(), y = b.Unpack();
    if (x.kind == Kind::NaN || y.kind == Kind::NaN) return Order::Unordered;
    if (x.kind == Kind::Zero && y.kind == Kind::Zero) return Order::Equal;
    if (x.kind != Kind::Zero && y.kind != Kind::Zero && x.negative != y.negative)
      return x.negative ? Order::Less : Order::Greater;
    // Alike in sign (or one is zero): the magnitudes decide.
    const Order by_magnitude = MagnitudeOrder(x, y);
    const bool negative = x.kind == Kind::Zero ? y.negative : x.negative;
    if (by_magnitude == Order::Equal || !negative) return by_magnitude;
    return by_magnitude == Order::Less ? Order::Greater : Order::Less;
  }

  static constexpr Order MagnitudeOrder(const soft_extended::Parts& x, const soft_extended::Parts& y) {
    using namespace soft_extended;
    if (x.kind != y.kind) {
      const auto rank = [](Kind k) { return k == Kind::Zero ? 0 : k == Kind::Finite ? 1 : 2; };
      return rank(x.kind) < rank(y.kind) ? Order::Less : Order::Greater;
    }
    if (x.kind != Kind::Finite) return Order::Equal;
    if (x.exponent != y.exponent) return x.exponent < y.exponent ? Order::Less : Order::Greater;
    if (x.significand != y.significand) return x.significand < y.significand ? Order::Less : Order::Greater;
    return Order::Equal;
  }

  uint64_t significand_ = 0;
  uint16_t sign_exponent_ = 0;
};

// The same names as the native type's helpers (platform/wide_value.h).
constexpr bool SignBit(SoftExtended v) { return v.SignBit(); }
constexpr bool IsNaN(SoftExtended v) { return v.IsNaN(); }
constexpr SoftExtended NearestIntegral(SoftExtended v) { return v.NearestIntegral(); }
constexpr SoftExtended Floor(SoftExtended v) { return v.Floor(); }
// The nearest integer, halves to even.
constexpr int64_t NearestInt64(SoftExtended v) { return v.NearestInt64(); }
// 10^n for n >= 0, as the native library's powl(10, n) gives it.
SoftExtended SoftTenToThe(int64_t n);

}  // namespace vq
