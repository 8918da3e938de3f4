// Plays a recorded game again: the recorded keys at the recorded points,
// the recorded end where it came, and the outcome held against the
// recording's closing record. --replay does it on the real machine at the
// recording's pace, steered by the player (replay_controls.h); --verify on
// the headless machine as fast as it goes.
#pragma once

#include <string>
#include <variant>

#include "host/host.h"
#include "platform/platform.h"
#include "record/how_played.h"
#include "record/recording.h"

namespace vq {
struct Game;
}

namespace vq::record {

// The seam that replays: gives the game the recorded keys, poll by poll,
// and ends it where the recording ends. When the game asks at a point the recording does not
// reach (it plays differently, or the recording was cut short), it ends
// there. It notes on `clock` when it reached each event.
class ReplayScript : public PlaySeam {
 public:
  ReplayScript(const Recording& recording, host::Clock& clock)
      : recording_(recording), clock_(clock), reached_(recording.events.size()) {}
  std::optional<KeyString> KeyFor(const PlayPoint& at) override;
  void BeforeTone(uint64_t request) override;
  bool EndsAt(const PlayPoint& at) override;
  // After the game's end: uses up the lines of times that its last poll had.
  void GameEnded();
  // The first event not replayed, if any.
  const Event* pending() const;
  // When each event was reached, by the index of the event.
  const std::vector<Reached>& reached() const { return reached_; }

 private:
  const Event* Current() const { return pending(); }
  // Uses up the lines that only tell times, up to the next event that is
  // still to come after the poll at `at`.
  void PassTimes(const PlayPoint& at);
  KeyString TakeKey();
  KeyString PassKey(uint64_t pass);
  KeyString WaitKey(PlayPoint::Kind wait);
  // Ends the game here, using up the end event when it is the current one.
  [[noreturn]] void EndHere(bool at_end_event);
  void UseUp(host::Time at, host::Time before = {});

  const Recording& recording_;
  host::Clock& clock_;
  size_t next_ = 0;   // the current event
  uint64_t used_ = 0; // how many of its repeats have been given
  std::vector<Reached> reached_;
  PlayPoint last_poll_{PlayPoint::Kind::Title, 0};
  uint64_t last_pass_ = 0;           // the main loop's last poll
  host::Time pass_time_{};           // of the last poll of the main loop
  host::Time previous_pass_time_{};  // of the one before it
};

struct ReplayOutcome {
  Closing found;
  const Event* pending = nullptr;  // the first event not replayed
  bool stopped = false;            // the machine was asked to end (window closed)
  std::vector<Reached> reached;    // when each event was reached, by the replay's clock
};

// Told of every point of a replayed game before the recording answers it,
// with the game as it stands: a poll (a pass, a wait) or a tone request.
// It may wait there, or end the game, or leave the replay by an exception
// of its own.
class ReplayWatch {
 public:
  virtual ~ReplayWatch() = default;
  virtual void Before(const PlayPoint& at, const Game& game) = 0;
};

// Replays on `machine` with its keyboard and console put aside; lines for
// the terminal go to `terminal` when given. `silent` leaves the speaker out.
// `watch`, when given, is told of every point.
ReplayOutcome ReplayGame(const Recording& recording, host::Machine& machine, const PlatformOptions& options,
                         host::Console* terminal, bool silent, ReplayWatch* watch = nullptr);

// The pace --replay plays at: a --speed on the command line (`speed_given`)
// wins; else the recording's own pace, which a recording tells since version
// 2; else, for an older one, the player's speed from `options` (the settings
// file's or the default).
uint32_t LivePace(const Recording& recording, const PlatformOptions& options, bool speed_given);

// One line for the person, and the program's status: 0 as recorded, 1
// differs, 2 a bad file.
struct Verdict {
  int status = 0;
  std::string line;
};
inline constexpr int kMatchStatus = 0;
inline constexpr int kDiffersStatus = 1;
inline constexpr int kBadFileStatus = 2;

Verdict Judge(const Recording& recording, const ReplayOutcome& outcome, const std::string& name);

// Reads a recording's text, or says why it is none.
std::variant<Recording, Verdict> ReadRecording(const std::string& path);
// Why the picture file `files` has now is not the one the recording at
// `path` was made with, if it is not.
std::optional<Verdict> RefusedPicture(const Recording& recording, host::FileSystem& files, const std::string& path);

// Reads and checks a recording: its text, and that the picture file `files`
// has now is the one it was made with. --verify needs the closing record.
std::variant<Recording, Verdict> LoadRecording(const std::string& path, host::FileSystem& files,
                                               bool need_closing);

// Replays on the headless machine with the picture file from `files`, at
// the recording's pace on the virtual clock (so that its times can be held
// against the pace), as fast as it goes.
ReplayOutcome ReplayHeadless(const Recording& recording, host::FileSystem& files);

// What --verify does: loads the recording, replays it headless, and judges
// the outcome and, for a recording with times that matches, how it was
// played.
Verdict VerifyRecording(const std::string& path, host::FileSystem& files);

}  // namespace vq::record
