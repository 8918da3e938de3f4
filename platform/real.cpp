/*
 * Finds a floor without rounding to single, since Wide::Exactly keeps every bit.
 */
#include "platform/real.h"

namespace vq {

Wide FloorOf(Wide value) { return Wide::Exactly(Floor(value.value())); }

}  // namespace vq
