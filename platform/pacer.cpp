#include "platform/pacer.h"

#include <algorithm>
#include <chrono>

namespace vq {

// Whole nanoseconds, from one microsecond to one second: the schedule's sums
// stay far inside 64 bits for centuries of play.
Pacer::Pacer(host::Machine& machine, uint32_t passes_per_second) : machine_(machine) {
  if (passes_per_second == 0) return;
  period_ = host::Time(std::chrono::seconds(1)) / std::min(passes_per_second, kFastestPassRate);
  catch_up_period_ = (period_ + host::Time(1)) / 2;
}

void Pacer::EndOfPass() {
  if (period_ == host::Time::zero()) return;
  host::Clock& clock = machine_.clock();
  const host::Time now = clock.Now();
  if (!started_) next_ = earliest_ = woken_ = now;
  started_ = true;
  next_ += period_;
  // A pause is the player's stall, whatever its length: nothing it held up
  // is made up.
  const host::Time paused = machine_.TimePaused();
  const bool was_paused = paused != paused_;
  paused_ = paused;
  if (was_paused || now - next_ > kStallLimit) {
    next_ = earliest_ = woken_ = now;  // after a stall: no burst of missed passes
    return;
  }
  // Behind its slot, a pass keeps to a schedule of its own at twice the
  // pace, no further behind the clock than a late wake-up: a lag is made up
  // no faster than that.
  earliest_ = std::max(earliest_ + catch_up_period_, now - kLateWakeUp);
  const host::Time due = std::max(next_, earliest_);
  if (due <= now) return;
  // Not due yet: sleeps until a burst has gone by since the last wake-up
  // on its beat, or until the pass is due if that is later. A key pressed
  // meanwhile is taken by the next pass at once, not at the end of the
  // sleep; the schedule and the beat stay as they were.
  const host::Time wake = std::max(due, woken_ + kBurst);
  machine_.keyboard().AwaitKeyUntil(clock, wake);
  if (clock.Now() >= wake) woken_ = wake;
}

void Pacer::WhileWaiting() {
  machine_.keyboard().AwaitKey();
  started_ = false;
}

}  // namespace vq
