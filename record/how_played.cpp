/*
 * Judges whether a recording was played by a person at the default pace, by setting the recorded
 * times of events at passes against the times at which a replay reached them. Events and reached
 * points are paired by index and fed in order to a running comparison, which starts afresh at
 * stalls and pauses so that time spent standing still counts for neither side. The drift of the
 * stretches is summed into slower and faster totals, from which the verdict and its wording are
 * drawn.
 */
#include "record/how_played.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/pacer.h"
#include "platform/platform.h"

namespace vq::record {
namespace {

using host::Time;

Time Milliseconds(uint64_t ms) { return std::chrono::milliseconds(ms); }

double Seconds(Time time) { return std::chrono::duration<double>(time).count(); }

std::string Tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The stretches of play between the points where the pacer starts afresh:
// each event's lateness is how much more time it took since the stretch
// began than the replay did.
class Stretches {
 public:
  bool begun() const { return origin_.has_value(); }

  // The first event only sets the origin, so a constant offset between the two clocks drops out.
  // With an origin of 1000 ms recorded and 900 replayed, an event at 3000 and 2700 is 2000 - 1800
  // = 200 ms late.
  void Check(Time recorded, Time replayed) {
    if (!origin_) {
      origin_ = Origin{recorded, replayed};
      return;
    }
    const Time late = (recorded - origin_->recorded) - (replayed - origin_->replayed);
    latest_ = std::max(latest_, late);
    earliest_ = std::min(earliest_, late);
  }

  void BeginAfresh(uint64_t pass, Time recorded, Time replayed) {
    Close();
    origin_ = Origin{recorded, replayed, pass};
  }

  // A pause at the very poll after which the stretch began.
  bool BeganBefore(uint64_t pass) const { return origin_ && origin_->pass == pass; }
  // Needs an origin, which BeganBefore confirms for the caller.
  void PutOff(Time length) { origin_->recorded += length; }

  void Close() {
    // Drift within the tolerance adds nothing, so the totals can stay exactly zero, as live()
    // requires; beyond it the whole drift counts, not just the excess. earliest_ is never above
    // zero, so subtracting it adds.
    if (latest_ > LiveTolerance()) slower_ += latest_;
    if (-earliest_ > LiveTolerance()) faster_ -= earliest_;
    latest_ = earliest_ = Time::zero();
  }

  Time slower() const { return slower_; }
  Time faster() const { return faster_; }

 private:
  struct Origin {
    Time recorded;
    Time replayed;
    uint64_t pass = 0;  // when a stall began it
  };
  std::optional<Origin> origin_;
  Time latest_{};
  Time earliest_{};
  Time slower_{};
  Time faster_{};
};

}  // namespace

Time LiveTolerance() { return Pacer::kStallLimit + kTimingJitter; }

bool HowPlayed::live() const {
  return from_person && pace == PlatformOptions{}.passes_per_second && slower_by == 0 && faster_by == 0;
}

std::string HowPlayed::Failures() const {
  std::vector<std::string> fails;
  if (!from_person) fails.push_back("keys from a stream");
  if (pace != PlatformOptions{}.passes_per_second) fails.push_back(pace == 0 ? "unpaced" : "pace " + std::to_string(pace));
  if (slower_by > 0) fails.push_back("slower than its pace by " + Tenths(slower_by) + " s");
  if (faster_by > 0) fails.push_back("faster than its pace by " + Tenths(faster_by) + " s");
  std::string text;
  for (size_t i = 0; i < fails.size(); ++i) text += (i ? ", " : "") + fails[i];
  return text;
}

std::string HowPlayed::Text() const { return live() ? "played live at the pace" : "not live: " + Failures(); }

HowPlayed JudgeHowPlayed(const Recording& recording, std::span<const Reached> reached) {
  HowPlayed how;
  how.from_person = !recording.header.input_redirected;
  how.pace = recording.header.pace.value_or(0);
  if (how.pace == 0) return how;
  Stretches stretches;
  for (size_t i = 0; i < recording.events.size() && i < reached.size(); ++i) {
    const Event& event = recording.events[i];
    if (event.at.kind != PlayPoint::Kind::Pass || !event.time || !reached[i].at) continue;
    const Time recorded = Milliseconds(*event.time);
    const Time replayed = *reached[i].at;
    switch (event.what) {
      case Event::What::Stall:
        // After the poll before it, at `recorded`, the game stood still.
        if (!stretches.begun()) break;
        // This must precede BeginAfresh, which closes the stretch and replaces the origin.
        stretches.Check(recorded, reached[i].before);
        stretches.BeginAfresh(event.at.count, recorded + Milliseconds(event.length), replayed);
        break;
      case Event::What::Pause:
        // Held after the poll before it, as if right after that poll.
        if (!stretches.begun()) break;
        if (stretches.BeganBefore(event.at.count)) {
          stretches.PutOff(Milliseconds(event.length));
          break;
        }
        stretches.Check(recorded, reached[i].before);
        // The replay side restarts at the poll before, so the pass after the pause is still timed
        // as play; after a stall it is left out.
        stretches.BeginAfresh(event.at.count - 1, recorded + Milliseconds(event.length), reached[i].before);
        break;
      default:
        stretches.Check(recorded, replayed);
        break;
    }
  }
  stretches.Close();
  how.slower_by = Seconds(stretches.slower());
  how.faster_by = Seconds(stretches.faster());
  return how;
}

}  // namespace vq::record
