// The headless machine with what a real one adds to its clock: the
// player's pauses, the machine's stalls, late wake-ups and slowness.
#pragma once

#include <chrono>
#include <vector>

#include "host/headless/headless_machine.h"

namespace vq::testing {

// What a real machine adds to the virtual clock: the player's pauses and
// the machine's stalls (each from a time on, for a length, at the first
// look at the clock after it), wake-ups that come late, as on a loaded
// machine, and a machine too slow for the pace, whose every look at the
// clock costs `work`.
struct Trouble {
  using Time = host::Time;
  struct Hold {
    Time from;
    Time length;
    bool pause;  // the player's; else the machine stood still
  };
  std::vector<Hold> holds;
  Time late_wake{};  // the most a sleep overruns by, in a pattern of its own
  Time work{};
};

class TroubledClock : public host::Clock {
 public:
  using Time = host::Time;
  TroubledClock(host::VirtualClock& under, const Trouble& trouble) : under_(under), trouble_(trouble) {}
  Time Now() override {
    under_.Advance(trouble_.work);
    for (; next_hold_ < trouble_.holds.size() && trouble_.holds[next_hold_].from <= under_.Now(); ++next_hold_) {
      const Trouble::Hold& hold = trouble_.holds[next_hold_];
      under_.Advance(hold.length);
      if (hold.pause) paused_ += hold.length;
    }
    return under_.Now();
  }
  void SleepUntil(Time t) override {
    // 0, 1/7, 2/7 ... of the most, over and over.
    wakes_ = (wakes_ + 1) % 8;
    under_.SleepUntil(t + trouble_.late_wake * wakes_ / 7);
  }
  Time paused() const { return paused_; }

 private:
  host::VirtualClock& under_;
  const Trouble& trouble_;
  size_t next_hold_ = 0;
  Time paused_{};
  int wakes_ = 0;
};

// The headless machine seen through that clock.
class TroubledMachine : public host::Machine {
 public:
  using Time = host::Time;
  explicit TroubledMachine(const Trouble& trouble) : clock_(under_.clock(), trouble) {}
  host::Clock& clock() override { return clock_; }
  host::Display& display() override { return under_.display(); }
  host::Keyboard& keyboard() override { return under_.keyboard(); }
  host::Speaker& speaker() override { return under_.speaker(); }
  host::FileSystem& files() override { return under_.files(); }
  host::Console& console() override { return under_.console(); }
  bool EndRequested() const override { return under_.EndRequested(); }
  Time TimePaused() const override { return clock_.paused(); }
  host::HeadlessMachine& under() { return under_; }

 private:
  host::HeadlessMachine under_;
  TroubledClock clock_;
};

}  // namespace vq::testing
