// How a recorded game was played, as its header and times tell: whether a
// person played it at the window's keys, at the game's own pace, live.
//
// A game was played live at the pace when its keys came from a person (not
// a redirected stream), its pace is the default one, and every event of
// play came when its pass number says at that pace. The pass numbers'
// times are those of a replay at the recording's pace on the virtual
// clock, where nothing is ever late. Play is cut into stretches by the
// stalls and pauses the recording declares, after which the pacer starts
// its schedule afresh; within a stretch, every event's time since the
// stretch began may differ from the replay's by no more than the lag the
// pacer makes up (Pacer::kStallLimit) and a jitter (kTimingJitter).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/host.h"
#include "record/recording.h"

namespace vq::record {

// When a replay reached an event of its recording, by the replay's clock:
// the poll it was taken at (or the end it made), and for a pause or a
// stall the poll before that. None for an event the replay has no poll for.
struct Reached {
  std::optional<host::Time> at;
  host::Time before{};
};

// Beyond the lag the pacer makes up: the file's times are whole
// milliseconds, and a pass may run up to a burst of the pacer after its slot.
inline constexpr host::Time kTimingJitter = std::chrono::milliseconds(20);
// How far an event's time may stray from its pass number's.
host::Time LiveTolerance();

struct HowPlayed {
  bool from_person = false;
  uint32_t pace = 0;
  // In seconds, summed over the stretches of play whose events strayed too
  // far: the most each one fell behind (or ran ahead of) its pace.
  double slower_by = 0;
  double faster_by = 0;
  bool live() const;
  // What fails, such as "keys from a stream, pace 100, slower than its
  // pace by 12.4 s"; empty when it was played live.
  std::string Failures() const;
  // "played live at the pace", or "not live: " and what fails.
  std::string Text() const;
};

// Judges a recording with times by when a replay at its pace reached its
// events (`reached`, by the index of the event).
HowPlayed JudgeHowPlayed(const Recording& recording, std::span<const Reached> reached);

}  // namespace vq::record
