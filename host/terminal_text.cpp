/*
 * Builds the escaped copy in one pass, judging each byte alone.
 */
#include "host/terminal_text.h"

namespace vq::host {

std::string Escaped(std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 would otherwise give negative indexes below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && byte <= '~') {
      shown += c;
    } else {
      // Newline, 10, splits into 0 and 10: \x0a.
      shown.append("\\x").append(1, kHexDigits[byte >> 4]).append(1, kHexDigits[byte & 15]);
    }
  }
  return shown;
}

}  // namespace vq::host
