// Filling the region around a point up to pixels of a border colour.
#pragma once

#include <cstddef>

#include "platform/real.h"
#include "platform/screen.h"

namespace vq {

// Room for pending runs; the explosion's fills use a handful at a time.
inline constexpr size_t kSpanQueueCapacity = 4096;

// Fills the region around (x, y) bounded by pixels of the border colour (-1:
// the fill colour), run by run, as the explosion's discs are painted.
// "Overflow" for a point beyond -32768..32767, "Out of memory" when the span
// queue overflows.
void FloodFill(Screen& screen, Wide x, Wide y, int fill, int border);
// The same with a queue of the given capacity.
void FloodFill(Screen& screen, Wide x, Wide y, int fill, int border, size_t queue_capacity);

}  // namespace vq
