#include "host/pc/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/pc/pc_timer.h"

namespace vq::host {
namespace {

constexpr uint16_t kSilentDivisor = 18;
// Each of the two cone stages rolls off from here, some 5 kHz together.
constexpr double kConeHz = 8000.0;
// A start within this of a tick of the grid belongs to it.
constexpr Time kOnGrid = std::chrono::microseconds(2);

// The integral of a square wave of period 1 (+1 in its first half, -1 in its
// second) from phase 0 up to p, a triangle wave: each sample is the wave's mean
// over the sample, which softens the edges that fall inside it.
double SquareIntegral(double p) {
  const double u = p - std::floor(p);
  return u < 0.5 ? u : 1.0 - u;
}

}  // namespace

ToneRenderer::ToneRenderer(int sample_rate, int volume)
    : sample_rate_(sample_rate),
      amplitude_(kAmplitude * std::clamp(volume, 0, kFullVolume) / double{kFullVolume}),
      cone_step_(1.0 - std::exp(-2.0 * std::numbers::pi * kConeHz / sample_rate)) {}

// The sample on which tone tick k of the grid begins, to the nearest.
int64_t ToneRenderer::SampleOfTick(int64_t tick) const { return ToneTickIn(tick, sample_rate_); }

int64_t ToneRenderer::SamplesIn(Time span) const {
  return std::llround(static_cast<double>(span.count()) * sample_rate_ / 1e9);
}

void ToneRenderer::Schedule(const ToneSegment& tone) {
  if (tone.ticks == 0) return;
  if (pending_.size() < kMostPending) pending_.push_back(tone);
}

void ToneRenderer::Silence() {
  pending_.clear();
  current_.reset();
  anchored_ = false;
}

void ToneRenderer::DropTonesOverBy(Time t) {
  std::erase_if(pending_, [t](const ToneSegment& tone) { return tone.start + ToneTickTime(tone.ticks) < t; });
}

void ToneRenderer::Render(int16_t* out, int frames) {
  while (frames > 0) {
    if (held_ && current_ && cursor_ < current_->start) {  // not begun: it waits
      pending_.push_front(current_->tone);
      current_.reset();
    }
    if (!current_ && !pending_.empty() && !held_) {
      current_ = Place(pending_.front());
      pending_.pop_front();
    }
    if (!current_) {  // the schedule has run dry, or waits: the next tone starts afresh
      anchored_ = false;
      RenderSilence(out, frames);
      cursor_ += frames;
      return;
    }
    if (cursor_ >= current_->end) {
      current_.reset();
      continue;
    }
    const bool sounding = cursor_ >= current_->start;
    const int64_t until = sounding ? current_->end : current_->start;
    const int count = static_cast<int>(std::min<int64_t>(frames, until - cursor_));
    if (sounding)
      RenderTone(out, count, current_->divisor);
    else
      RenderSilence(out, count);  // a gap in the schedule
    out += count;
    frames -= count;
    cursor_ += count;
  }
}

ToneRenderer::Placed ToneRenderer::Place(const ToneSegment& tone) {
  if (!anchored_) {
    anchored_ = true;
    anchor_time_ = tone.start;
    anchor_sample_ = cursor_;
  }
  const Time since = tone.start - anchor_time_;
  int64_t tick = LastToneTickBy(since + ToneTickTime(1) / 2);
  const Time off = since - ToneTickTime(tick);
  if (tick < 0 || off > kOnGrid || off < -kOnGrid) {  // a tone clock started afresh
    anchor_sample_ += SamplesIn(since);
    anchor_time_ = tone.start;
    tick = 0;
  }
  if (anchor_sample_ + SampleOfTick(tick) < cursor_) {  // too late to keep its place
    anchor_sample_ = cursor_;
    anchor_time_ = tone.start;
    tick = 0;
  }
  const Placed placed{anchor_sample_ + SampleOfTick(tick), anchor_sample_ + SampleOfTick(tick + tone.ticks),
                      tone.divisor, tone};
  last_started_ = ToneStart{tone.start, placed.start};
  return placed;
}

void ToneRenderer::RenderTone(int16_t* out, int frames, uint16_t divisor) {
  if (divisor == kSilentDivisor || divisor == 0) {
    RenderSilence(out, frames);
    return;
  }
  const double step = static_cast<double>(kTimerHz) / divisor / sample_rate_;  // cycles per sample
  for (int i = 0; i < frames; ++i) {
    const double next = phase_ + step;
    // A tone above half the sample rate averages away to (nearly) nothing.
    const double level = (SquareIntegral(next) - SquareIntegral(phase_)) / step;
    phase_ = next - std::floor(next);
    out[i] = Soften(level);
  }
}

void ToneRenderer::RenderSilence(int16_t* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = Soften(0.0);
}

// The cone: two gentle low-pass stages, so that edges and the start and end
// of a tone never click.
int16_t ToneRenderer::Soften(double level) {
  cone_[0] += cone_step_ * (level - cone_[0]);
  cone_[1] += cone_step_ * (cone_[0] - cone_[1]);
  for (double& stage : cone_)
    if (std::fabs(stage) < 1e-9) stage = 0.0;  // no denormals in long silences
  return static_cast<int16_t>(std::lround(cone_[1] * amplitude_));
}

}  // namespace vq::host
