#include "platform/real.h"

#include <cmath>

#include "platform/errors.h"

namespace vq {

int16_t RoundToInteger(Wide value) {
  const long double v = value.value();
  // Accepted: -32,768.5 up to but not including 32,767.5.
  if (!(v >= -32768.5L && v < 32767.5L)) FatalError(ErrorCode::Overflow);
  return static_cast<int16_t>(std::lrintl(v));  // the default rounding: halves to even
}

Wide FloorOf(Wide value) { return Wide::Exactly(std::floor(value.value())); }

}  // namespace vq
