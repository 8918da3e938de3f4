// The machine the game runs on, as small interfaces: a display that shows a
// 640 x 350 indexed frame buffer, a queue of key presses, a speaker that plays
// a schedule of square-wave tones, a clock, the file system and the console.
// host/sdl/ is the real machine; host/headless/ is one in memory for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vq::host {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr int kPixelCount = kScreenWidth * kScreenHeight;

// Time since the machine started.
using Time = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() = 0;
  // Sleeps until the given time; returns early when the machine is asked to
  // shut down (see Machine::EndRequested).
  virtual void SleepUntil(Time t) = 0;
};

// The rows of the frame buffer in which a drawing operation gave pixels new
// values, first to last; none when first > last.
struct ChangedRows {
  int first = kScreenHeight;
  int last = -1;
  bool any() const { return first <= last; }
  void Add(int y) {
    if (y < first) first = y;
    if (y > last) last = y;
  }
  void Add(const ChangedRows& other) {
    if (other.any()) Add(other.first), Add(other.last);
  }
  static ChangedRows All() { return ChangedRows{0, kScreenHeight - 1}; }
};

class Display {
 public:
  virtual ~Display() = default;
  // Switches to the 640 x 350 picture (opens the window); false when the
  // machine has no such display.
  virtual bool Open() = 0;
  virtual bool IsOpen() const = 0;
  // Gives the screen back as it was found (closes the window).
  virtual void Close() = 0;
  // The frame buffer, one colour index 0..15 per pixel, row by row. Drawing
  // happens between Lock and Unlock; `changed` tells in which rows pixels
  // took new values, so that the display shows those again and no others.
  // Unlocking never fails (a drawing's end calls it as it goes out of scope).
  virtual uint8_t* LockPixels() = 0;
  virtual void UnlockPixels(ChangedRows changed) noexcept = 0;
};

// A key as the PC keyboard delivers it: a character code and a scan code.
struct PcKey {
  uint8_t character = 0;
  uint8_t scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next waiting key, without waiting.
  virtual std::optional<PcKey> TakeKey() = 0;
  virtual void DiscardKeys() = 0;
  // Waits until a key is pressed and takes it; nullopt when the machine is
  // shutting down or no key can ever come.
  virtual std::optional<PcKey> WaitForKey() = 0;
  // Sleeps until a key is waiting (taking none) or the machine is asked to
  // end; returns at once when a key already waits.
  virtual void AwaitKey() = 0;
  // The same, but no later than `t` on `clock`. A keyboard that cannot
  // wait for both just sleeps until `t`.
  virtual void AwaitKeyUntil(Clock& clock, Time t) { clock.SleepUntil(t); }
};

// One tone of the speaker's schedule: from `start` on, `ticks` tone ticks of a
// square wave at 1,193,180 / divisor Hz. Divisor 18 is beyond hearing.
struct ToneSegment {
  Time start{};
  uint32_t ticks = 0;
  uint16_t divisor = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Appends a tone; tones arrive in the order they sound, each starting where
  // the one before it ends or later.
  virtual void Schedule(const ToneSegment& tone) = 0;
  // Stops at once and forgets everything scheduled.
  virtual void Silence() = 0;
};

// Why the host refused to open or read a file.
enum class FileError {
  None,
  NotFound,          // the file does not exist
  PathNotFound,      // a directory on the way does not exist
  AccessDenied,      // refused, or the name is a directory
  SharingViolation,  // locked or shared by another program
  TooManyFiles,      // no free file handle
  NotReady,
  MediaError,
  DeviceError,       // any other device failure
  Ended,             // the read gave way to a request to end the program
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to buffer.size() bytes; 0 at the end of the file.
  virtual size_t Read(std::span<uint8_t> buffer, FileError& error) = 0;
  virtual FileError Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; on failure returns null and says why.
  virtual std::unique_ptr<File> OpenForReading(const std::string& name, FileError& error) = 0;
};

class Console {
 public:
  virtual ~Console() = default;
  // Whether standard input and output are the console or were redirected,
  // as recorded when the program started.
  virtual bool InputRedirected() const = 0;
  virtual bool OutputRedirected() const = 0;
  // Bytes to standard output.
  virtual void Write(std::string_view bytes) = 0;
  // The next byte of a redirected standard input, waiting for it when it has
  // not come yet; nullopt once the input has ended (or the machine shuts down).
  virtual std::optional<uint8_t> ReadInputByte() = 0;
  // A line for the person at the terminal, when there is one (standard error
  // if standard output is not a terminal); written after the window is gone.
  virtual void TellTerminal(std::string_view line) = 0;
  // Waits for one key at the terminal without echo, leaving its settings as
  // they were; false when there is no terminal to wait at.
  virtual bool WaitForTerminalKey() = 0;
};

// The whole machine.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual Clock& clock() = 0;
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Speaker& speaker() = 0;
  virtual FileSystem& files() = 0;
  virtual Console& console() = 0;
  // Set when the player closed the window or the process was told to end; the
  // game then ends as if Escape had been pressed.
  virtual bool EndRequested() const = 0;
  // How long the player has held the game in pauses, all of them so far, by
  // the clock (a pause going on counts up to now); none on a machine that
  // cannot pause.
  virtual Time TimePaused() const { return Time::zero(); }
};

}  // namespace vq::host
