#include "platform/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vq {
namespace {

// A number as the integer `digits` (no trailing zeros) times ten to `exponent`.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// A single has at most 112 significant decimal digits (24 bits times 5^149 at
// the bottom of its range), so this many digits are its exact value: printf
// has nothing left to round.
constexpr int kExactDigits = 120;

// Seven significant digits of the exact value, the eighth carrying into them
// when it is 5 or more; trailing zeros removed.
Decimal SevenDigits(float magnitude) {
  char text[kExactDigits + 16];
  std::snprintf(text, sizeof text, "%.*e", kExactDigits - 1, static_cast<double>(magnitude));
  // text: d.ddd...e±xx
  std::string digits;
  digits += text[0];
  digits.append(text + 2, 7);  // d2 .. d8
  int lead = std::atoi(std::strchr(text, 'e') + 1);  // power of ten of d1

  const bool carry = digits[7] >= '5';
  digits.resize(7);
  if (carry) {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {  // seven nines: one place higher
      digits = "1000000";
      ++lead;
    }
  }
  const size_t last = digits.find_last_not_of('0');
  digits.resize(last + 1);
  const int k = static_cast<int>(digits.size());
  return Decimal{digits, lead - (k - 1)};
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string Scientific(const Decimal& d) {
  const int k = static_cast<int>(d.digits.size());
  const int power = d.exponent + k - 1;
  std::string out(1, d.digits[0]);
  if (k > 1) out += "." + d.digits.substr(1);
  out += power < 0 ? "E-" : "E+";
  return out + TwoDigits(std::abs(power));
}

std::string Plain(const Decimal& d) {
  const int k = static_cast<int>(d.digits.size());
  const int integer_digits = k + d.exponent;
  if (integer_digits >= k) return d.digits + std::string(static_cast<size_t>(d.exponent), '0');
  if (integer_digits > 0) {
    return d.digits.substr(0, static_cast<size_t>(integer_digits)) + "." +
           d.digits.substr(static_cast<size_t>(integer_digits));
  }
  return "." + std::string(static_cast<size_t>(-integer_digits), '0') + d.digits;
}

}  // namespace

std::string FormatNumber(Real value) {
  const float v = value.value();
  const std::string sign = v < 0 ? "-" : " ";
  // The game's expressions stay finite; should one not, say so rather than
  // print digits that mean nothing.
  if (std::isnan(v)) return " NaN";
  if (std::isinf(v)) return sign + "Inf";
  if (v == 0) return sign + "0";

  const Decimal d = SevenDigits(std::fabs(v));
  const int k = static_cast<int>(d.digits.size());
  const bool scientific = d.exponent < -7 || d.exponent > 7 || k + d.exponent > 7;
  return sign + (scientific ? Scientific(d) : Plain(d));
}

}  // namespace vq
