// The real speaker: plays the tone schedule through the SDL audio device as a
// softened square wave. Schedule and Silence are called from the game thread;
// the samples are made on SDL's audio thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "host/host.h"

namespace vq::host {

class SdlSpeaker : public Speaker {
 public:
  // The samples handed to the device: signed 16-bit little-endian, mono,
  // 48,000 per second, in buffers of 256.
  static constexpr int kSampleRate = 48000;
  static constexpr int kDeviceFrames = 512;
  static constexpr int16_t kAmplitude = 8192;  // a quarter of full scale

  // A muted speaker accepts the schedule and plays nothing.
  explicit SdlSpeaker(bool muted);
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the audio device (the SDL audio subsystem must be initialised);
  // false when there is none, and the speaker then runs on silently. A muted
  // speaker opens nothing and reports true.
  bool Start();

  void Schedule(const ToneSegment& tone) override;
  void Silence() override;

 private:
  // A tone placed on the sample line: samples [start, end).
  struct Placed {
    int64_t start;
    int64_t end;
    uint16_t divisor;
  };

  static void AudioCallback(void* self, Uint8* stream, int bytes);
  void Render(int16_t* out, int frames);
  Placed Place(const ToneSegment& tone);
  void RenderTone(int16_t* out, int frames, uint16_t divisor);
  void RenderSilence(int16_t* out, int frames);
  int16_t Soften(double level);

  bool muted_;
  SDL_AudioDeviceID device_ = 0;

  std::mutex mutex_;  // guards everything below, shared with the audio thread
  std::deque<ToneSegment> pending_;
  std::optional<Placed> current_;
  int64_t cursor_ = 0;  // the next sample to be made
  // While tones follow one another, they keep to the tick grid of the first:
  // tone tick k after `anchor_time_` begins at sample `anchor_sample_` +
  // round(k * 2048 * rate / 1193180), so lengths never drift.
  bool anchored_ = false;
  Time anchor_time_{};
  int64_t anchor_sample_ = 0;
  double phase_ = 0.0;  // of the square wave, in cycles, carried from tone to tone
  double cone_[2] = {0.0, 0.0};  // the speaker cone's two low-pass stages
};

}  // namespace vq::host
