// How a Real is printed: a sign character (blank or "-") and up to seven
// significant digits, plain or scientific.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/real.h"

namespace vq {

std::string FormatNumber(Real value);

// A number written in digits with the digits before its point grouped in
// thousands: "28201" is "28,201", "-2050.5" is "-2,050.5"; what follows the
// first run of digits stays as it is.
std::string GroupedDigits(std::string_view number);
std::string GroupedDigits(uint64_t n);

}  // namespace vq
