// The speaker as samples: turns the tone schedule into a softened square
// wave, sample by sample, keeping every tone to the tick grid so that lengths
// never drift. Not thread-safe: each host guards it as its audio output needs.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "host/host.h"

namespace vq::host {

// The loudness the game was made for, in percent; the samples' amplitude
// goes linearly with it.
inline constexpr int kFullVolume = 100;

class ToneRenderer {
 public:
  static constexpr int16_t kAmplitude = 8192;  // a quarter of full scale, at full volume
  // Tones come at most a few at a time; more than this means the output has
  // stalled, and the newest are dropped rather than hoarded.
  static constexpr size_t kMostPending = 1024;

  // `volume` (0 to kFullVolume) scales the samples, never their timing.
  explicit ToneRenderer(int sample_rate, int volume = kFullVolume);

  // Appends a tone of the schedule (tones without ticks are ignored).
  void Schedule(const ToneSegment& tone);
  // Stops at once and forgets everything scheduled.
  void Silence();
  // Forgets the tones still waiting that were over by `t` on the game's
  // clock: after the output stalled, they are not played late in a row.
  void DropTonesOverBy(Time t);
  // While held, the tone sounding plays out and no other starts; let go,
  // the next one waiting starts at once.
  void Hold(bool held) { held_ = held; }
  // The next `frames` samples, signed 16-bit mono.
  void Render(int16_t* out, int frames);

  // Whether a tone sounds or waits to: false once the schedule has run dry.
  bool sounding() const { return current_.has_value() || !pending_.empty(); }
  // The sample the next Render begins with, counted from the first.
  int64_t cursor() const { return cursor_; }
  int sample_rate() const { return sample_rate_; }

  // The tone that began sounding last: when the schedule meant it to start,
  // and the sample it starts on (for measuring how late the output is).
  struct ToneStart {
    Time time;
    int64_t sample;
  };
  std::optional<ToneStart> last_started() const { return last_started_; }

 private:
  // A tone placed on the sample line: samples [start, end).
  struct Placed {
    int64_t start;
    int64_t end;
    uint16_t divisor;
    ToneSegment tone;  // as scheduled
  };

  Placed Place(const ToneSegment& tone);
  int64_t SampleOfTick(int64_t tick) const;
  int64_t SamplesIn(Time span) const;
  void RenderTone(int16_t* out, int frames, uint16_t divisor);
  void RenderSilence(int16_t* out, int frames);
  int16_t Soften(double level);

  int sample_rate_;
  double amplitude_;  // of the loudest sample
  double cone_step_;
  std::deque<ToneSegment> pending_;
  std::optional<Placed> current_;
  bool held_ = false;
  int64_t cursor_ = 0;  // the next sample to be made
  // While tones follow one another, they keep to the tick grid of the first:
  // tone tick k after `anchor_time_` begins at sample `anchor_sample_` +
  // round(k * 2048 * rate / 1193180), so lengths never drift.
  bool anchored_ = false;
  Time anchor_time_{};
  int64_t anchor_sample_ = 0;
  double phase_ = 0.0;  // of the square wave, in cycles, carried from tone to tone
  double cone_[2] = {0.0, 0.0};  // the speaker cone's two low-pass stages
  std::optional<ToneStart> last_started_;
};

}  // namespace vq::host
