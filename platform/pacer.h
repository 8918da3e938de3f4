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
  // The pacer sleeps only once it is at least this far ahead of its
  // schedule, so that a fast pass rate costs a couple of hundred wake-ups a
  // second, not one a pass; a plane moves a hundredth of a pixel a pass, so
  // the bunching of a few passes never shows.
  static constexpr host::Time kShortestSleep = std::chrono::milliseconds(5);

  // 0 passes per second: the main loop runs as fast as it can. A rate above
  // kFastestPassRate runs at that rate.
  Pacer(host::Machine& machine, uint32_t passes_per_second);

  // At the end of each pass of the main loop: keeps the passes on their
  // slots, waking a few passes at a time. Lags under 20 ms are caught up;
  // after a longer stall the schedule starts afresh, so that missed passes
  // never run in a burst.
  void EndOfPass();
  // After a poll of a wait for a key (title, game over) that found none:
  // sleeps until a key comes or the machine is asked to end.
  void WhileWaiting();

 private:
  host::Machine& machine_;
  host::Time period_{};
  host::Time next_{};
  bool started_ = false;
};

}  // namespace vq
