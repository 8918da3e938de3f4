#include "host/sdl/sdl_speaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tones.h"

namespace vq::host {
namespace {

constexpr double kTimerHz = 1193180.0;
constexpr uint16_t kSilentDivisor = 18;
// Tones come at most a few at a time; more than this means the device has
// stalled, and the newest are dropped rather than hoarded.
constexpr size_t kMostPending = 1024;
// Each of the two cone stages rolls off from here, some 5 kHz together.
constexpr double kConeHz = 8000.0;
const double kConeStep = 1.0 - std::exp(-2.0 * std::numbers::pi * kConeHz / SdlSpeaker::kSampleRate);
// A start within this of a tick of the grid belongs to it.
constexpr Time kOnGrid = std::chrono::microseconds(2);

// The sample on which tone tick k of the grid begins, to the nearest.
int64_t SampleOfTick(int64_t tick) {
  constexpr int64_t kNumerator = vq::kToneTickNumerator * SdlSpeaker::kSampleRate;  // per 1,193,180
  const int64_t whole = tick / vq::kTimerHz, rest = tick % vq::kTimerHz;
  return whole * kNumerator + (rest * kNumerator + vq::kTimerHz / 2) / vq::kTimerHz;
}

int64_t SamplesIn(Time span) {
  return std::llround(static_cast<long double>(span.count()) * SdlSpeaker::kSampleRate / 1e9L);
}

// The integral of a square wave of period 1 (+1 in its first half, -1 in its
// second) from phase 0 up to p, a triangle wave: each sample is the wave's mean
// over the sample, which softens the edges that fall inside it.
double SquareIntegral(double p) {
  const double u = p - std::floor(p);
  return u < 0.5 ? u : 1.0 - u;
}

}  // namespace

SdlSpeaker::SdlSpeaker(bool muted) : muted_(muted) {}

SdlSpeaker::~SdlSpeaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
}

bool SdlSpeaker::Start() {
  if (muted_) return true;
  if (device_ != 0) return true;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = kDeviceFrames;
  want.callback = &SdlSpeaker::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSpeaker::Schedule(const ToneSegment& tone) {
  if (muted_ || device_ == 0 || tone.ticks == 0) return;
  std::lock_guard lock(mutex_);
  if (pending_.size() < kMostPending) pending_.push_back(tone);
}

void SdlSpeaker::Silence() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  current_.reset();
  anchored_ = false;
}

void SdlSpeaker::AudioCallback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlSpeaker*>(self)->Render(reinterpret_cast<int16_t*>(stream), bytes / 2);
}

void SdlSpeaker::Render(int16_t* out, int frames) {
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    if (!current_ && !pending_.empty()) {
      current_ = Place(pending_.front());
      pending_.pop_front();
    }
    if (!current_) {  // the schedule has run dry: the next tone starts afresh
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

SdlSpeaker::Placed SdlSpeaker::Place(const ToneSegment& tone) {
  if (!anchored_) {
    anchored_ = true;
    anchor_time_ = tone.start;
    anchor_sample_ = cursor_;
  }
  const Time since = tone.start - anchor_time_;
  int64_t tick = vq::LastToneTickBy(since + vq::ToneTickTime(1) / 2);
  const Time off = since - vq::ToneTickTime(tick);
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
  return Placed{anchor_sample_ + SampleOfTick(tick), anchor_sample_ + SampleOfTick(tick + tone.ticks),
                tone.divisor};
}

void SdlSpeaker::RenderTone(int16_t* out, int frames, uint16_t divisor) {
  if (divisor == kSilentDivisor || divisor == 0) {
    RenderSilence(out, frames);
    return;
  }
  const double step = kTimerHz / divisor / kSampleRate;  // cycles per sample
  for (int i = 0; i < frames; ++i) {
    const double next = phase_ + step;
    // A tone above half the sample rate averages away to (nearly) nothing.
    const double level = (SquareIntegral(next) - SquareIntegral(phase_)) / step;
    phase_ = next - std::floor(next);
    out[i] = Soften(level);
  }
}

void SdlSpeaker::RenderSilence(int16_t* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = Soften(0.0);
}

// The cone: two gentle low-pass stages, so that edges and the start and end
// of a tone never click.
int16_t SdlSpeaker::Soften(double level) {
  cone_[0] += kConeStep * (level - cone_[0]);
  cone_[1] += kConeStep * (cone_[0] - cone_[1]);
  for (double& stage : cone_)
    if (std::fabs(stage) < 1e-9) stage = 0.0;  // no denormals in long silences
  return static_cast<int16_t>(std::lround(cone_[1] * kAmplitude));
}

}  // namespace vq::host
