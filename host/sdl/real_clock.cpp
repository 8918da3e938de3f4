/*
 * Gives steady time since epoch_ and sleeps that can be cut short.
 */
#include "host/sdl/real_clock.h"

#include "host/posix/end_request.h"

namespace vq::host {

Time RealClock::Now() {
  pause_.PassThrough(EndRequested);
  return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() - epoch_);
}

void RealClock::SleepUntil(Time t) {
  pause_.PassThrough(EndRequested);
  const auto deadline = At(t);
  std::unique_lock lock(mutex_);
  ended_.wait_until(lock, deadline, [] { return EndRequested(); });
}

// Taking the mutex lets a sleeper that just checked EndRequested begin waiting, or it would miss
// the notification.
void RealClock::EndSleeps() {
  { std::lock_guard lock(mutex_); }
  ended_.notify_all();
}

}  // namespace vq::host
