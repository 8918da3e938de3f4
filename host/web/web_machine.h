// The machine in a browser tab: a canvas that shows the frame buffer, the
// page's keys and on-screen keypad, the speaker through Web Audio, the page's
// clock, the preloaded files and the browser's console.
//
// Everything runs on the page's one thread. The game's loop never returns to
// the browser of its own accord; its sleeps do (the pacer sleeps a few
// milliseconds at a time): as the game goes to sleep the page draws what
// changed of the picture, and while it sleeps the page takes keys and makes
// the samples the audio output asks for, through the functions page.js
// calls (see web_main.cpp). A wait for a key,
// and a pause, sleep with nothing scheduled: the page wakes the game when a
// key comes or the pause ends, and the game takes the key at once.
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "host/host.h"
#include "host/posix/posix_files.h"
#include "host/pc/tone_renderer.h"

namespace vq::host {

// The frame buffer, and the picture the page shows of it. Drawing only
// marks rows; when the game goes to sleep the rows marked are compared with
// what the page shows, and the page draws them on its canvas as the game
// sleeps only when the picture truly changed (a plane erased and drawn again
// where it stood changes nothing). Nothing is drawn while nothing changes.
class CanvasDisplay : public Display {
 public:
  bool Open() override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  uint8_t* LockPixels() override { return pixels_.data(); }
  void UnlockPixels(ChangedRows changed) noexcept override;
  const uint8_t* pixels() const { return pixels_.data(); }

  // Before the game sleeps: finds the rows drawn since that differ from the
  // page's picture, and tells the page when there are.
  void Settle();
  // The rows in which the frame buffer differs from the page's picture, as
  // found when the game last went to sleep; none when the page shows it all.
  const ChangedRows& undrawn() const { return undrawn_; }
  // When the first change the page has not drawn yet was made (for
  // measuring how late the picture is).
  Time first_undrawn_change() const { return first_undrawn_change_; }
  // The page drew the rows that differed.
  void Drawn();

 private:
  bool RowShown(int y) const;

  bool open_ = false;
  ChangedRows drawn_into_;  // since the game last went to sleep
  Time first_drawn_into_{};
  ChangedRows undrawn_;
  Time first_undrawn_change_{};
  std::array<uint8_t, kPixelCount> pixels_{};
  std::array<uint8_t, kPixelCount> shown_{};  // the page's canvas, black at first
};

// The game's sleeps, each of which hands the page to the browser, and the
// player's pause: while paused, the game stops at the next sleep or look at
// the keys and sleeps there, with nothing scheduled, until the pause ends.
// (A replay's own pause, steps and speeds are its controls', on the game's
// side: see record/replay_controls.h.)
class PageSleeps {
 public:
  explicit PageSleeps(CanvasDisplay& display) : display_(display) {}
  // Until `until` on the page's clock, or sooner when `wakeable` and the
  // page wakes the game (a key came, a pause began or ended); without
  // `until`, only that ends it.
  void Sleep(std::optional<Time> until, bool wakeable);
  bool paused() const { return paused_; }
  void SetPaused(bool paused);
  // Stays while paused, unless an end was asked for.
  void StayWhilePaused();
  // How long the game has been held in pauses.
  Time TimePaused() const;

  // An end asked for from the page (a replay taken back to its start):
  // every sleep ends at once, and the game ends where it looks.
  bool ending() const { return ending_; }
  void SetEnding(bool ending) { ending_ = ending; }

 private:
  CanvasDisplay& display_;
  bool paused_ = false;
  bool ending_ = false;
  Time paused_since_{};
  Time paused_before_{};
};

// performance.now(), and sleeps that hand the page to the browser.
class PageClock : public Clock {
 public:
  explicit PageClock(PageSleeps& sleeps) : sleeps_(sleeps) {}
  Time Now() override;
  void SleepUntil(Time t) override;

 private:
  PageSleeps& sleeps_;
};

class PageKeyboard : public Keyboard {
 public:
  explicit PageKeyboard(PageSleeps& sleeps) : sleeps_(sleeps) {}
  std::optional<PcKey> TakeKey() override;
  void DiscardKeys() override { keys_.clear(); }
  std::optional<PcKey> WaitForKey() override;
  void AwaitKey() override;
  void AwaitKeyUntil(Clock& clock, Time t) override;
  void Add(PcKey key);
  // Whether the game sleeps until a key comes, with nothing else to do.
  bool awaiting() const { return awaiting_; }

 private:
  static constexpr size_t kCapacity = 1024;  // keys beyond it are dropped
  PageSleeps& sleeps_;
  std::deque<PcKey> keys_;
  bool awaiting_ = false;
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
  // While held, the tone sounding plays out and no other starts.
  void Hold(bool held) { renderer_.Hold(held); }
  // The next samples, as many as asked for up to kMostFrames; tones that
  // were over by `now` on the page's clock (after the output stalled) are
  // left out.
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
  bool EndRequested() const override { return sleeps_.ending(); }
  Time TimePaused() const override { return sleeps_.TimePaused(); }

  PageSleeps& sleeps() { return sleeps_; }
  bool paused() const { return sleeps_.paused(); }
  // Pauses or goes on; the page then wakes the game, which stops at, or
  // goes on from, what it asked of the machine.
  void Pause(bool pausing);
  // A key of the PC, pressed anew or repeated while held: while paused it
  // only ends the pause, and only when pressed anew.
  void DeliverKey(PcKey key, bool fresh);

 private:
  CanvasDisplay display_;
  PageSleeps sleeps_{display_};
  PageClock clock_{sleeps_};
  PageKeyboard keyboard_{sleeps_};
  WebAudioSpeaker speaker_{clock_};
  PosixFileSystem files_;
  PageConsole console_;
};

}  // namespace vq::host
