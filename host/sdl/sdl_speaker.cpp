#include "host/sdl/sdl_speaker.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace vq::host {
namespace {

using std::chrono::steady_clock;

extern "C" void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA reports on standard error in a dozen lines of
// its own; the game says it in one. Only an ALSA that SDL has loaded is
// touched.
void QuietenAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaReport);
  dlclose(alsa);
}

}  // namespace

SdlSpeaker::SdlSpeaker(bool muted, int volume, std::chrono::milliseconds close_after_quiet,
                       std::function<void()> scheduled_before_start)
    : muted_(muted),
      close_after_quiet_(close_after_quiet),
      scheduled_before_start_(std::move(scheduled_before_start)),
      renderer_(kSampleRate, volume) {}

SdlSpeaker::~SdlSpeaker() {
  if (keeper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    keeper_cv_.notify_all();
    keeper_.join();
  }
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
}

bool SdlSpeaker::Start() {
  if (muted_) return true;
  if (keeper_.joinable()) return available_;
  QuietenAlsa();
  const bool opened = OpenDevice();
  if (!opened) {
    available_.store(false);
    std::lock_guard lock(mutex_);
    renderer_.Silence();  // what waited for a device there is not
  } else {
    {
      std::lock_guard lock(mutex_);
      quiet_since_ = steady_clock::now();
    }
    keeper_ = std::thread([this] { KeepDevice(); });
  }
  started_.store(true);
  return opened;
}

bool SdlSpeaker::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = kDeviceFrames;
  want.callback = &SdlSpeaker::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return false;
  {
    std::lock_guard lock(mutex_);
    device_ = device;
    first_fill_ = true;
  }
  openings_.fetch_add(1);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlSpeaker::Schedule(const ToneSegment& tone) {
  if (muted_ || !available_.load()) return;
  bool wake_keeper = false;
  {
    std::lock_guard lock(mutex_);
    if (!renderer_.sounding()) asked_at_ = steady_clock::now();
    renderer_.Schedule(tone);
    wake_keeper = device_ == 0 || closing_;
  }
  if (wake_keeper) keeper_cv_.notify_all();
  if (!started_.load() && scheduled_before_start_) scheduled_before_start_();
}

void SdlSpeaker::Silence() {
  {
    std::lock_guard lock(mutex_);
    renderer_.Silence();
    quiet_since_ = steady_clock::now();
  }
  keeper_cv_.notify_all();
}

bool SdlSpeaker::DeviceOpen() {
  std::lock_guard lock(mutex_);
  return device_ != 0 && !closing_;
}

void SdlSpeaker::Hold(bool held) {
  std::lock_guard lock(mutex_);
  renderer_.Hold(held);
}

void SdlSpeaker::AudioCallback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<int16_t*>(stream), bytes / 2);
}

void SdlSpeaker::Fill(int16_t* out, int frames) {
  std::lock_guard lock(mutex_);
  if (closing_) {
    std::memset(out, 0, sizeof(int16_t) * frames);
    return;
  }
  if (first_fill_ && renderer_.sounding())
    opening_delay_.store(std::chrono::duration_cast<Time>(steady_clock::now() - asked_at_).count());
  first_fill_ = false;
  const bool was_sounding = renderer_.sounding();
  renderer_.Render(out, frames);
  if (was_sounding && !renderer_.sounding()) {
    quiet_since_ = steady_clock::now();
    keeper_cv_.notify_all();
  }
}

// Opens the device when a tone waits for it, and closes it once it has
// been quiet for a while; sleeps in between.
void SdlSpeaker::KeepDevice() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (device_ == 0) {
      if (!renderer_.sounding()) {
        keeper_cv_.wait(lock);
        continue;
      }
      lock.unlock();
      const bool opened = OpenDevice();
      lock.lock();
      if (!opened) renderer_.Silence();  // the device went away: the tones are lost, the game goes on
      continue;
    }
    if (renderer_.sounding()) {
      keeper_cv_.wait(lock);  // the callback tells when the schedule runs dry
      continue;
    }
    const auto close_at = quiet_since_ + close_after_quiet_;
    if (steady_clock::now() < close_at) {
      keeper_cv_.wait_until(lock, close_at);
      continue;
    }
    CloseQuietDevice(lock);
  }
}

// A tone scheduled while the device closes waits for the next opening.
void SdlSpeaker::CloseQuietDevice(std::unique_lock<std::mutex>& lock) {
  closing_ = true;
  const SDL_AudioDeviceID device = device_;
  lock.unlock();
  SDL_CloseAudioDevice(device);
  lock.lock();
  device_ = 0;
  closing_ = false;
}

}  // namespace vq::host
