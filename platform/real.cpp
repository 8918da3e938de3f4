#include "platform/real.h"

#include "platform/errors.h"

namespace vq {

int16_t RoundToInteger(Wide value) {
  const WideValue v = value.value();
  // Accepted: -32,768.5 up to but not including 32,767.5.
  if (!(v >= WideValue(-32768.5) && v < WideValue(32767.5))) FatalError(ErrorCode::Overflow);
  return static_cast<int16_t>(NearestInt64(v));  // the default rounding: halves to even
}

Wide FloorOf(Wide value) { return Wide::Exactly(Floor(value.value())); }

}  // namespace vq
