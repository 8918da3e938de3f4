// The real speaker: plays the tone schedule through the SDL audio device as
// the tone renderer's softened square wave. Schedule and Silence are called
// from the game thread; the samples are made on SDL's audio thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

#include "host/host.h"
#include "host/tone_renderer.h"

namespace vq::host {

class SdlSpeaker : public Speaker {
 public:
  // The samples handed to the device: signed 16-bit little-endian, mono,
  // 48,000 per second, in buffers of 256.
  static constexpr int kSampleRate = 48000;
  static constexpr int kDeviceFrames = 512;
  static constexpr int16_t kAmplitude = ToneRenderer::kAmplitude;

  // A muted speaker accepts the schedule and plays nothing. `volume` (0 to
  // kFullVolume) scales the samples, never their timing.
  explicit SdlSpeaker(bool muted, int volume = kFullVolume);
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
  static void AudioCallback(void* self, Uint8* stream, int bytes);

  bool muted_;
  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;  // guards the renderer, shared with the audio thread
  ToneRenderer renderer_;
};

}  // namespace vq::host
