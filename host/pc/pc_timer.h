// The PC's programmable interval timer: its input clock, and the tone tick of
// 2,048 / 1,193,180 s (about 1.7164 ms) that times the speaker's tones.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace vq::host {

inline constexpr int64_t kToneTickNumerator = 2048;
inline constexpr int64_t kTimerHz = 1193180;

// Tone tick k after the clock started, in units of 1 / `units_per_second`
// seconds, to the nearest (units_per_second at most 1,000,000,000).
int64_t ToneTickIn(int64_t tick, int64_t units_per_second);
// The time of tone tick k after the clock started, to the nearest nanosecond.
Time ToneTickTime(int64_t tick);
// The last tone tick at or before `span` after the clock started (k >= 0 for
// a span >= 0).
int64_t LastToneTickBy(Time span);

}  // namespace vq::host
