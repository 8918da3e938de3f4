// A machine in memory: frame buffer, scripted keys, a virtual clock, captured
// standard output and in-memory files with errors a test can inject. Tests,
// benchmarks and tools run the game on it.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace vq::host {

// Sleeping advances it at once, so a whole game runs in milliseconds.
class VirtualClock : public Clock {
 public:
  Time Now() override { return now_; }
  void SleepUntil(Time t) override {
    if (t > now_) now_ = t;
  }
  void Advance(Time d) { now_ += d; }

 private:
  Time now_{};
};

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(bool available = true) : available_(available) {}
  bool Open() override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  uint8_t* LockPixels() override { return pixels_.data(); }
  void UnlockPixels(ChangedRows changed) noexcept override {
    changes_ += changed.any() ? 1 : 0;
    last_changed_ = changed;
  }

  uint8_t Pixel(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
  const std::array<uint8_t, kPixelCount>& pixels() const { return pixels_; }
  // How many drawing operations changed a pixel.
  long changes() const { return changes_; }
  // The rows the last drawing operation reported changed.
  ChangedRows last_changed() const { return last_changed_; }
  int opens() const { return opens_; }

 private:
  bool available_;
  bool open_ = false;
  int opens_ = 0;
  long changes_ = 0;
  ChangedRows last_changed_;
  std::array<uint8_t, kPixelCount> pixels_{};
};

// Keys queued by the test; once `then_quit` is set and the script has run
// out, the machine asks the game to end as a closed window would.
// A key pressed at a virtual time is waiting from then on.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(Clock& clock) : clock_(clock) {}
  void Press(PcKey key) { PressAt(Time::zero(), key); }
  void PressAt(Time when, PcKey key);
  void Type(std::string_view characters);  // one key per character, scan code 0
  void TypeAt(Time when, std::string_view characters);
  std::optional<PcKey> TakeKey() override;
  void DiscardKeys() override;
  // Takes the next key, sleeping on the virtual clock until it is pressed;
  // nullopt when the script holds no more keys.
  std::optional<PcKey> WaitForKey() override;
  // Sleeps on the virtual clock until the next key is pressed; with none
  // scripted, lets `kIdleStep` pass, so that a waiting game still moves on.
  void AwaitKey() override;
  // Sleeps on the virtual clock until `t`, or until a key is pressed before
  // then, as a key ends the sleep in a window.
  void AwaitKeyUntil(Clock& clock, Time t) override;
  static constexpr Time kIdleStep = std::chrono::milliseconds(10);
  size_t pending() const { return keys_.size(); }  // keys not yet taken, pressed or not
  long polls() const { return polls_; }

 private:
  struct Scripted {
    Time when;
    PcKey key;
  };
  Clock& clock_;
  std::deque<Scripted> keys_;
  long polls_ = 0;
};

// Records every scheduled tone; Silence is recorded as a segment with no ticks.
class RecordingSpeaker : public Speaker {
 public:
  void Schedule(const ToneSegment& tone) override { tones.push_back(tone); }
  void Silence() override {
    ++silences;
    tones.push_back(ToneSegment{});
  }
  std::vector<ToneSegment> tones;
  int silences = 0;
};

class MemoryFileSystem : public FileSystem {
 public:
  void Add(const std::string& name, std::string contents) { files_[name] = {std::move(contents), FileError::None, FileError::None, 0}; }
  // The open of `name` fails with `error`.
  void FailOpen(const std::string& name, FileError error) { files_[name].open_error = error; }
  // Reads of `name` fail with `error` once `after_bytes` have been read.
  void FailRead(const std::string& name, FileError error, size_t after_bytes = 0) {
    files_[name].read_error = error;
    files_[name].fail_after = after_bytes;
  }
  std::unique_ptr<File> OpenForReading(const std::string& name, FileError& error) override;
  int open_files() const { return open_files_; }
  int reads() const { return reads_; }

 private:
  friend class MemoryFile;
  struct Entry {
    std::string contents;
    FileError open_error = FileError::None;
    FileError read_error = FileError::None;
    size_t fail_after = 0;
  };
  std::map<std::string, Entry> files_;
  int open_files_ = 0;
  int reads_ = 0;
};

class CapturedConsole : public Console {
 public:
  bool InputRedirected() const override { return input_redirected; }
  bool OutputRedirected() const override { return output_redirected; }
  void Write(std::string_view bytes) override { output.append(bytes); }
  std::optional<uint8_t> ReadInputByte() override;
  void TellTerminal(std::string_view line) override { terminal.append(line).append("\n"); }
  bool WaitForTerminalKey() override { return has_terminal; }

  bool input_redirected = false;
  bool output_redirected = false;
  bool has_terminal = false;
  std::string input;        // the redirected standard input
  size_t input_position = 0;
  std::string output;       // what went to standard output
  std::string terminal;     // what was told to the terminal
};

class HeadlessMachine : public Machine {
 public:
  explicit HeadlessMachine(bool display_available = true)
      : display_(display_available), keyboard_(clock_) {}
  VirtualClock& clock() override { return clock_; }
  HeadlessDisplay& display() override { return display_; }
  ScriptedKeyboard& keyboard() override { return keyboard_; }
  RecordingSpeaker& speaker() override { return speaker_; }
  MemoryFileSystem& files() override { return files_; }
  CapturedConsole& console() override { return console_; }
  // True once asked for; also once the key script has run out, when
  // `end_when_keys_run_out` is set (so a scripted game cannot wait forever).
  bool EndRequested() const override;
  void RequestEnd() { end_requested_ = true; }
  bool end_when_keys_run_out = false;
  // The time the game has been held in pauses, as a test sets it.
  Time TimePaused() const override { return time_paused; }
  Time time_paused = Time::zero();

 private:
  VirtualClock clock_;
  HeadlessDisplay display_;
  ScriptedKeyboard keyboard_;
  RecordingSpeaker speaker_;
  MemoryFileSystem files_;
  CapturedConsole console_;
  bool end_requested_ = false;
};

}  // namespace vq::host
