#include "platform/pacer.h"

#include <algorithm>
#include <chrono>

namespace vq {
namespace {

using std::chrono::milliseconds;

// A lag up to this is caught up by running passes back to back; a longer
// stall starts the schedule afresh.
constexpr host::Time kCatchUpLimit = milliseconds(20);

}  // namespace

// Whole nanoseconds, from one microsecond to one second: the schedule's sums
// stay far inside 64 bits for centuries of play.
Pacer::Pacer(host::Machine& machine, uint32_t passes_per_second) : machine_(machine) {
  if (passes_per_second > 0)
    period_ = host::Time(std::chrono::seconds(1)) / std::min(passes_per_second, kFastestPassRate);
}

void Pacer::EndOfPass() {
  if (period_ == host::Time::zero()) return;
  host::Clock& clock = machine_.clock();
  const host::Time now = clock.Now();
  next_ = started_ ? next_ + period_ : now + period_;
  started_ = true;
  if (now - next_ > kCatchUpLimit) {
    next_ = now;  // after a stall: no burst of missed passes
    return;
  }
  // A key pressed meanwhile is taken by the next pass at once, not at the
  // end of the sleep; the schedule stays as it was.
  if (next_ - now >= kShortestSleep) machine_.keyboard().AwaitKeyUntil(clock, next_);
}

void Pacer::WhileWaiting() {
  machine_.keyboard().AwaitKey();
  started_ = false;
}

}  // namespace vq
