// The pace of the main loop: an absolute schedule of passes per second.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/host.h"

namespace vq {

// The fastest pace that can be asked for, in passes per second: one pass a
// microsecond, far beyond what a machine runs.
inline constexpr uint32_t kFastestPassRate = 1'000'000;

class Pacer {
 public:
  // The picture changes at most once a refresh of the display, so the
  // passes that fall due within one refresh run together: the pacer wakes
  // at most once in this long, a key aside, and then runs every pass due by
  // then, none before its slot but the one that takes a key. A plane moves
  // a hundredth of a pixel a pass, so the bunching never shows.
  static constexpr host::Time kBurst = host::Time(std::chrono::seconds(1)) / 60;
  // A lag up to this is ordinary lateness (a busy machine, a missed shot's
  // clicks) and is made up; a longer one is a stall (a hit's burst, a tower's
  // fall, the process stopped, a suspended machine), after which the
  // schedule starts afresh.
  static constexpr host::Time kStallLimit = std::chrono::milliseconds(250);
  // While a lag is made up, the passes keep to a schedule of their own at
  // twice the pace, which may trail the clock by this much: a wake-up that
  // comes this late, as a burst's does or one on a busy machine, is made up
  // at once, so that the sleeps between the passes never keep a lag from
  // being made up.
  static constexpr host::Time kLateWakeUp = kBurst;

  // 0 passes per second: the main loop runs as fast as it can. A rate above
  // kFastestPassRate runs at that rate.
  Pacer(host::Machine& machine, uint32_t passes_per_second);

  // At the end of each pass of the main loop: keeps the passes on their
  // slots, waking once a burst. A key ends the sleep at once, and the next
  // pass takes it. A lag is made up at no more than twice the pace;
  // after a stall, or a pause of the player's however short, the schedule
  // starts afresh, so that the passes it missed never run in a burst.
  void EndOfPass();
  // After a poll of a wait for a key (title, game over) that found none:
  // sleeps until a key comes or the machine is asked to end.
  void WhileWaiting();

 private:
  host::Machine& machine_;
  host::Time period_{};
  host::Time catch_up_period_{};  // half a period, rounded up
  host::Time next_{};             // the slot of the coming pass
  host::Time paused_{};           // the machine's time in pauses when last looked at
  host::Time earliest_{};         // while making up a lag: the coming pass not before this
  host::Time woken_{};            // the last wake-up on the burst's beat
  bool started_ = false;
};

}  // namespace vq
