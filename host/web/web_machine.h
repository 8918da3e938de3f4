// The machine in a browser tab: a canvas that shows the frame buffer, the
// page's keys and on-screen keypad, the speaker through Web Audio, the page's
// clock, the preloaded files and the browser's console.
//
// Everything runs on the page's one thread. The game's loop never returns to
// the browser of its own accord; its sleeps do (the pacer sleeps a few
// milliseconds at a time), and while the game sleeps the page draws the
// picture, takes keys and makes the samples the audio output asks for,
// through the functions page.js calls (see web_main.cpp).
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "host/host.h"
#include "host/posix/posix_files.h"
#include "host/pc/tone_renderer.h"

namespace vq::host {

// performance.now(), and sleeps that hand the page to the browser.
class PageClock : public Clock {
 public:
  Time Now() override;
  void SleepUntil(Time t) override;
};

// The frame buffer; the page draws it when its generation moved on.
class CanvasDisplay : public Display {
 public:
  explicit CanvasDisplay(Clock& clock) : clock_(clock) {}
  bool Open() override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  uint8_t* LockPixels() override { return pixels_.data(); }
  void UnlockPixels(ChangedRows changed) override;
  const uint8_t* pixels() const { return pixels_.data(); }
  // Moves on whenever a pixel took a new value.
  unsigned generation() const { return generation_; }
  // When the first change the page has not drawn yet was made (for
  // measuring how late the picture is); the page says when it drew.
  Time first_undrawn_change() const { return first_undrawn_change_; }
  void Drawn() { undrawn_ = false; }

 private:
  Clock& clock_;
  bool undrawn_ = false;
  Time first_undrawn_change_{};
  bool open_ = false;
  unsigned generation_ = 0;
  std::array<uint8_t, kPixelCount> pixels_{};
};

class PageKeyboard : public Keyboard {
 public:
  explicit PageKeyboard(Clock& clock) : clock_(clock) {}
  std::optional<PcKey> TakeKey() override;
  void DiscardKeys() override { keys_.clear(); }
  std::optional<PcKey> WaitForKey() override;
  void AwaitKey() override;
  void Add(PcKey key);

 private:
  static constexpr size_t kCapacity = 1024;  // keys beyond it are dropped
  Clock& clock_;
  std::deque<PcKey> keys_;
};

// The tone schedule rendered into the buffers the page's audio output asks
// for. Until the page has started its audio (browsers start none before the
// player touches the page), tones are not kept.
class WebAudioSpeaker : public Speaker {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kMostFrames = 4096;

  explicit WebAudioSpeaker(Clock& clock) : clock_(clock) {}
  void Schedule(const ToneSegment& tone) override;
  void Silence() override { renderer_.Silence(); }

  void Start() { started_ = true; }
  // The next samples, as many as asked for up to kMostFrames; tones that
  // were over by `now` (after the output stalled) are left out.
  const int16_t* Render(int frames, Time now);
  const ToneRenderer& renderer() const { return renderer_; }
  // When the tone that began last was due: its start, or the moment the
  // game asked for it when that was later (the game itself running late).
  std::optional<Time> last_tone_due() const;

 private:
  struct Due {
    Time start, due;
  };
  Clock& clock_;
  bool started_ = false;
  ToneRenderer renderer_{kSampleRate};
  std::deque<Due> dues_;  // of the latest tones
  std::array<int16_t, kMostFrames> buffer_{};
};

// Standard input and output are neither redirected nor a terminal: what
// the game writes goes to the browser's console.
class PageConsole : public Console {
 public:
  bool InputRedirected() const override { return false; }
  bool OutputRedirected() const override { return false; }
  void Write(std::string_view bytes) override;
  std::optional<uint8_t> ReadInputByte() override { return std::nullopt; }
  void TellTerminal(std::string_view line) override;
  bool WaitForTerminalKey() override { return false; }
};

class WebMachine : public Machine {
 public:
  PageClock& clock() override { return clock_; }
  CanvasDisplay& display() override { return display_; }
  PageKeyboard& keyboard() override { return keyboard_; }
  WebAudioSpeaker& speaker() override { return speaker_; }
  FileSystem& files() override { return files_; }
  PageConsole& console() override { return console_; }
  bool QuitRequested() const override { return false; }

 private:
  PageClock clock_;
  CanvasDisplay display_{clock_};
  PageKeyboard keyboard_{clock_};
  WebAudioSpeaker speaker_{clock_};
  PosixFileSystem files_;
  PageConsole console_;
};

}  // namespace vq::host
