#include "host/pc/pc_timer.h"

namespace vq::host {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
// One whole second of tone ticks is 1,193,180 / 2,048 ticks, so whole
// multiples of 1,193,180 ticks are exactly 2,048 s: split there to keep the
// products inside 64 bits.
constexpr int64_t kTicksPerCycle = kTimerHz;
constexpr int64_t kNanosPerCycle = kToneTickNumerator * kNanosPerSecond;

}  // namespace

int64_t ToneTickIn(int64_t tick, int64_t units_per_second) {
  const int64_t units_per_cycle = kToneTickNumerator * units_per_second;
  const int64_t cycles = tick / kTicksPerCycle;
  const int64_t rest = tick % kTicksPerCycle;
  return cycles * units_per_cycle + (rest * units_per_cycle + kTicksPerCycle / 2) / kTicksPerCycle;
}

Time ToneTickTime(int64_t tick) { return Time(ToneTickIn(tick, kNanosPerSecond)); }

int64_t LastToneTickBy(Time span) {
  const int64_t ns = span.count();
  int64_t cycles = ns / kNanosPerCycle;
  int64_t rest = ns % kNanosPerCycle;
  if (rest < 0) {
    rest += kNanosPerCycle;
    --cycles;
  }
  int64_t tick = cycles * kTicksPerCycle + rest * kTicksPerCycle / kNanosPerCycle;
  // ToneTickTime rounds to the nanosecond: settle on its side of the line.
  while (ToneTickTime(tick + 1) <= span) ++tick;
  while (ToneTickTime(tick) > span) --tick;
  return tick;
}

}  // namespace vq::host
