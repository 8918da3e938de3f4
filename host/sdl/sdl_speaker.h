// The real speaker: plays the tone schedule as the tone renderer's softened
// square wave, through the sound server or SDL's audio. Schedule and Silence
// are called from the game thread; the samples are made on the output's
// thread.
//
// Silence costs nothing: about a second after the last tone the output is
// closed (an open output streams silence all the time), and the next tone
// opens it again. The cone has long come to rest by then, so neither step
// clicks; tone ticks and lengths are kept as always, and only the first tone
// after a long silence may sound late, by the time the device takes to open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "host/host.h"
#include "host/pc/tone_renderer.h"
#include "host/sdl/sound_output.h"

namespace vq::host {

class SdlSpeaker : public Speaker {
 public:
  // The samples handed to the output: signed 16-bit little-endian, mono,
  // 48,000 per second, in buffers of 1,024 (about 21 ms): the sound server's
  // queue ahead, taken about once a buffer, a wake-up of the output's thread
  // each, and a shot's click leaves the server some 21 ms after the key.
  // Smaller buffers shorten that time and wake the thread more often while
  // tones sound.
  static constexpr int kSampleRate = 48000;
  static constexpr int kDeviceFrames = 1024;
  static constexpr int16_t kAmplitude = ToneRenderer::kAmplitude;
  static constexpr std::chrono::milliseconds kCloseAfterQuiet{1000};

  // A muted speaker accepts the schedule and plays nothing. `volume` (0 to
  // kFullVolume) scales the samples, never their timing. The device is
  // closed once no tone has sounded for `close_after_quiet`. Tones
  // scheduled before Start wait for the device and sound from its opening;
  // `scheduled_before_start`, when given, is called (on the game's thread)
  // for each of them, so that the owner can start the speaker then.
  explicit SdlSpeaker(bool muted, int volume = kFullVolume,
                      std::chrono::milliseconds close_after_quiet = kCloseAfterQuiet,
                      std::function<void()> scheduled_before_start = {});
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the sound output; false when there is none, and the speaker then
  // runs on silently, forgetting the tones that waited. A muted speaker
  // opens nothing and reports true.
  bool Start();

  void Schedule(const ToneSegment& tone) override;
  void Silence() override;
  // Held, the tone sounding plays out and the next waits until let go.
  void Hold(bool held);

  // For tests and measurements: whether the output is open, how many times
  // it was opened, and the time from the tone that asked for it to the first
  // samples it took, at the last opening; and which way it takes.
  bool DeviceOpen();
  long openings() const { return openings_.load(); }
  Time last_opening_delay() const { return Time(opening_delay_.load()); }
  SoundOutputs::Way way() const { return outputs_.way(); }

 private:
  void Fill(int16_t* out, int frames);
  void Lose();  // on the output's thread
  bool OpenDevice();
  void KeepDevice();  // the keeper thread: opens and closes the output
  void CloseQuietDevice(std::unique_lock<std::mutex>& lock);

  const bool muted_;
  const std::chrono::milliseconds close_after_quiet_;
  const std::function<void()> scheduled_before_start_;
  std::atomic<bool> started_{false};
  std::atomic<bool> available_{true};  // false once no output could be opened at the start

  std::mutex mutex_;  // guards what follows, shared with the audio and keeper threads
  std::condition_variable keeper_cv_;
  ToneRenderer renderer_;
  SoundOutputs outputs_;  // opened from the keeper's thread only (Start's before it runs)
  std::unique_ptr<SoundOutput> output_;
  bool closing_ = false;   // the output's last samples are bare silence and take no tone
  bool lost_ = false;      // the output went away: the keeper closes it
  bool stopping_ = false;
  std::chrono::steady_clock::time_point quiet_since_{};
  std::chrono::steady_clock::time_point asked_at_{};  // the tone that reopens the device
  bool first_fill_ = false;                           // the next fill is the first since opening

  std::atomic<long> openings_{0};
  std::atomic<int64_t> opening_delay_{0};
  std::thread keeper_;
};

}  // namespace vq::host
