#include "host/sdl/sdl_speaker.h"

#include <cstring>
#include <utility>

namespace vq::host {
namespace {

using std::chrono::steady_clock;

}  // namespace

SdlSpeaker::SdlSpeaker(bool muted, int volume, std::chrono::milliseconds close_after_quiet,
                       std::function<void()> scheduled_before_start)
    : muted_(muted),
      close_after_quiet_(close_after_quiet),
      scheduled_before_start_(std::move(scheduled_before_start)),
      renderer_(kSampleRate, volume),
      outputs_(SoundFormat{kSampleRate, kDeviceFrames}) {}

SdlSpeaker::~SdlSpeaker() {
  if (keeper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    keeper_cv_.notify_all();
    keeper_.join();
  }
  output_.reset();  // waits for the samples being made
}

bool SdlSpeaker::Start() {
  if (muted_) return true;
  if (keeper_.joinable()) return available_;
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

// On the keeper's thread (or Start's, before the keeper runs): the output
// is opened without the lock, as its samples are made under it.
bool SdlSpeaker::OpenDevice() {
  {
    std::lock_guard lock(mutex_);
    first_fill_ = true;
  }
  std::unique_ptr<SoundOutput> output =
      outputs_.Open([this](int16_t* out, int frames) { Fill(out, frames); }, [this] { Lose(); });
  if (!output) return false;
  {
    std::lock_guard lock(mutex_);
    output_ = std::move(output);
  }
  openings_.fetch_add(1);
  return true;
}

void SdlSpeaker::Schedule(const ToneSegment& tone) {
  if (muted_ || !available_.load()) return;
  bool wake_keeper = false;
  {
    std::lock_guard lock(mutex_);
    if (!renderer_.sounding()) asked_at_ = steady_clock::now();
    renderer_.Schedule(tone);
    wake_keeper = !output_ || closing_;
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
  return output_ && !closing_;
}

void SdlSpeaker::Hold(bool held) {
  std::lock_guard lock(mutex_);
  renderer_.Hold(held);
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

// The tones waiting are lost with the output, and the next tone opens a new
// one, which finds the sound server if it has come back.
void SdlSpeaker::Lose() {
  {
    std::lock_guard lock(mutex_);
    lost_ = true;
    renderer_.Silence();
    quiet_since_ = steady_clock::now();
  }
  keeper_cv_.notify_all();
}

// Opens the device when a tone waits for it, and closes it once it has
// been quiet for a while, or at once when it went away; sleeps in between.
void SdlSpeaker::KeepDevice() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (lost_) {
      lost_ = false;
      if (output_) CloseQuietDevice(lock);
      continue;
    }
    if (!output_) {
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
  std::unique_ptr<SoundOutput> output = std::move(output_);
  lock.unlock();
  output.reset();
  lock.lock();
  closing_ = false;
}

}  // namespace vq::host
