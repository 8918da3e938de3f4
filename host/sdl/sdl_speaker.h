// The real speaker: plays the tone schedule through the SDL audio device as a
// softened square wave. Schedule and Silence are called from the game thread;
// the samples are made on SDL's audio thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "host/host.h"

namespace vq::host {

class SdlSpeaker : public Speaker {
 public:
  // The samples written to the device: signed 16-bit, mono.
  static constexpr int kSampleRate = 48000;
  static constexpr int kDeviceFrames = 256;

  // A muted speaker accepts the schedule and plays nothing.
  explicit SdlSpeaker(bool muted);
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the audio device (the SDL audio subsystem must be initialised);
  // false when there is none, and the speaker then runs on silently.
  bool Start();

  void Schedule(const ToneSegment& tone) override;
  void Silence() override;

 private:
  static void AudioCallback(void* self, Uint8* stream, int bytes);
  void Render(int16_t* out, int frames);
  void Close();

  bool muted_;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = kSampleRate;

  std::mutex mutex_;  // guards everything below, shared with the audio thread
  std::deque<ToneSegment> pending_;
  int64_t played_samples_ = 0;  // samples handed to the device since Start
  Time device_start_{};         // machine time of sample 0, known at Start
  bool anchored_ = false;       // whether anchor_ below holds a schedule's origin
  Time anchor_{};
  int64_t anchor_tick_ = 0;
  double phase_ = 0.0;          // of the square wave, in cycles
  double filter_[2] = {0.0, 0.0};
};

}  // namespace vq::host
