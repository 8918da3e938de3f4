#include "host/sdl/sdl_speaker.h"

namespace vq::host {

SdlSpeaker::SdlSpeaker(bool muted, int volume) : muted_(muted), renderer_(kSampleRate, volume) {}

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
  if (muted_ || device_ == 0) return;
  std::lock_guard lock(mutex_);
  renderer_.Schedule(tone);
}

void SdlSpeaker::Silence() {
  std::lock_guard lock(mutex_);
  renderer_.Silence();
}

void SdlSpeaker::AudioCallback(void* self, Uint8* stream, int bytes) {
  auto& speaker = *static_cast<SdlSpeaker*>(self);
  std::lock_guard lock(speaker.mutex_);
  speaker.renderer_.Render(reinterpret_cast<int16_t*>(stream), bytes / 2);
}

}  // namespace vq::host
