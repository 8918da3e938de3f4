// The window machine's clock as the game's thread sees it: the steady
// clock. The game stops at it while the player holds the pause, and a sleep
// ends early once the end of the program is requested.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/host.h"
#include "host/sdl/pause_gate.h"

namespace vq::host {

class RealClock : public Clock {
 public:
  explicit RealClock(PauseGate& pause) : pause_(pause) {}

  Time Now() override;
  void SleepUntil(Time t) override;

  // The steady clock's time of machine time `t`.
  std::chrono::steady_clock::time_point At(Time t) const {
    return epoch_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(t);
  }

  // Once the end is requested: the sleeps end.
  void EndSleeps();

 private:
  PauseGate& pause_;
  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  std::mutex mutex_;  // for the wait of a sleep
  std::condition_variable ended_;
};

}  // namespace vq::host
