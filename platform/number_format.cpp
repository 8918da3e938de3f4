#include "platform/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vq {
namespace {

// A number as the integer `digits` (no trailing zeros) times ten to `exponent`.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// A single has at most 112 significant decimal digits (24 bits times 5^149 at
// the bottom of its range), so this many digits are its exact value, with
// nothing left to round.
constexpr int kExactDigits = 120;

// The first eight significant digits of the exact value, cut off (not
// rounded), and the power of ten of the first.
struct LeadingDigits {
  std::string digits;
  int lead = 0;
};

// The exact value in scientific form, kExactDigits digits; the end of the text.
const char* PrintExactly(char* first, char* last, float magnitude) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(first, last, static_cast<double>(magnitude), std::chars_format::scientific, kExactDigits - 1)
      .ptr;
#else  // a library without floating-point to_chars (WebAssembly's)
  return first + std::snprintf(first, static_cast<size_t>(last - first), "%.*e", kExactDigits - 1,
                               static_cast<double>(magnitude));
#endif
}

LeadingDigits ExactLeadingDigits(float magnitude) {
  LeadingDigits out;
  if (magnitude < 1e19f && magnitude == std::floor(magnitude)) {
    // A whole number, such as every score: its integer digits are exact.
    char text[24];
    const auto printed = std::to_chars(text, text + sizeof text, static_cast<uint64_t>(magnitude));
    out.digits.assign(text, printed.ptr);
    out.lead = static_cast<int>(out.digits.size()) - 1;
  } else {
    char text[kExactDigits + 16];
    const char* const end = PrintExactly(text, text + sizeof text, magnitude);
    // text: d.ddd...e±xx
    out.digits.assign(1, text[0]);
    out.digits.append(text + 2, 7);
    const char* exponent = std::find(static_cast<const char*>(text), end, 'e') + 1;
    std::from_chars(exponent + (*exponent == '+' ? 1 : 0), end, out.lead);
  }
  out.digits.resize(8, '0');
  return out;
}

// Seven significant digits of the exact value, the eighth carrying into them
// when it is 5 or more; trailing zeros removed.
Decimal SevenDigits(float magnitude) {
  auto [digits, lead] = ExactLeadingDigits(magnitude);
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
  digits.resize(digits.find_last_not_of('0') + 1);
  const int k = static_cast<int>(digits.size());
  return Decimal{digits, lead - (k - 1)};
}

void AppendScientific(std::string& out, const Decimal& d) {
  const int k = static_cast<int>(d.digits.size());
  const int power = d.exponent + k - 1;
  out += d.digits[0];
  if (k > 1) out.append(".").append(d.digits, 1);
  out += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);  // a single's exponent stays below 100
  out += static_cast<char>('0' + magnitude / 10 % 10);
  out += static_cast<char>('0' + magnitude % 10);
}

void AppendPlain(std::string& out, const Decimal& d) {
  const int k = static_cast<int>(d.digits.size());
  const int integer_digits = k + d.exponent;
  if (integer_digits >= k) {
    out.append(d.digits).append(static_cast<size_t>(d.exponent), '0');
  } else if (integer_digits > 0) {
    out.append(d.digits, 0, static_cast<size_t>(integer_digits))
        .append(".")
        .append(d.digits, static_cast<size_t>(integer_digits));
  } else {  // no "0" before the point
    out.append(".").append(static_cast<size_t>(-integer_digits), '0').append(d.digits);
  }
}

}  // namespace

std::string FormatNumber(Real value) {
  const float v = value.value();
  std::string out(1, v < 0 ? '-' : ' ');
  // The game's expressions stay finite; should one not, say so rather than
  // print digits that mean nothing.
  if (std::isnan(v)) return " NaN";
  if (std::isinf(v)) return out.append("Inf");
  if (v == 0) return out.append("0");

  const Decimal d = SevenDigits(std::fabs(v));
  const int k = static_cast<int>(d.digits.size());
  if (d.exponent < -7 || d.exponent > 7 || k + d.exponent > 7) {
    AppendScientific(out, d);
  } else {
    AppendPlain(out, d);
  }
  return out;
}

std::string GroupedDigits(std::string_view number) {
  std::string text(number);
  const size_t first = text.starts_with('-') ? 1 : 0;
  size_t end = first;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  for (size_t at = end; at > first + 3; at -= 3) text.insert(at - 3, ",");
  return text;
}

std::string GroupedDigits(uint64_t n) { return GroupedDigits(std::to_string(n)); }

}  // namespace vq
