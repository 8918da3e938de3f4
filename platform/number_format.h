// How a Real is printed: a sign character (blank or "-") and up to seven
// significant digits, plain or scientific.
#pragma once

#include <string>

#include "platform/real.h"

namespace vq {

std::string FormatNumber(Real value);

}  // namespace vq
