// A replay steered by the player's keys: paused, stepped a pass at a time,
// played from a quarter to sixteen times its pace, and jumped to the next
// hit, the next tower strike, a pass number or back to the start.
//
// A jump is exact: the game is run again from its start with the display,
// clock and speaker of its own that nobody sees or hears (as on the headless
// machine, as fast as it goes) up to the poll of the target pass; there the
// picture goes to the machine's display and the same run goes on live. So
// the picture after a jump is the one playing up to that pass shows, and the
// end is the one the recording has. No state is saved or restored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_machine.h"
#include "host/host.h"
#include "platform/platform.h"
#include "record/recording.h"
#include "record/replay.h"

namespace vq::record {

// What a key asks of a replay.
enum class ReplayKey {
  PauseResume,  // space, P
  Step,         // right arrow, full stop: one pass on, paused
  StepBack,     // left arrow, comma: one pass back, paused
  Faster,       // + = ]
  Slower,       // - [
  NextHit,      // N
  NextStrike,   // T
  Start,        // Home
  Digit,        // 0 to 9: a pass number typed
  GoToTyped,    // Enter: to the pass typed
  EraseDigit,   // Backspace
  End,          // Escape
};
struct ReplayKeyPress {
  ReplayKey what = ReplayKey::PauseResume;
  int digit = 0;  // for Digit
  friend bool operator==(const ReplayKeyPress&, const ReplayKeyPress&) = default;
};
// What a key of the PC's keyboard asks; none for the keys a replay ignores.
std::optional<ReplayKeyPress> ReplayKeyOf(host::PcKey key);

// The game a recording replays, known before it is shown: its passes, the
// game's clock at the last one, and the passes that led to a hit or a strike
// (the pass whose poll came last before the score rose, or a tower fell).
struct ReplayMap {
  uint64_t passes = 0;
  host::Time end{};
  std::vector<uint64_t> hits;
  std::vector<uint64_t> strikes;
};

// Replays the whole game once on the headless machine at `pace`, with the
// picture file from `files`, and maps it.
ReplayMap MapReplay(const Recording& recording, host::FileSystem& files, uint32_t pace);

// Where a steered replay is going: its speed, its pause and step, the pass
// number being typed, and the jump asked for. Keys come in at the poll of a
// pass; the poll then asks what to do.
class ReplayControls {
 public:
  // The speeds, in quarters of the pace: x1/4 to x16.
  static constexpr std::array<int, 7> kQuarters = {1, 2, 4, 8, 16, 32, 64};
  static constexpr int kNormalSpeed = 2;  // the index of x1

  explicit ReplayControls(const ReplayMap& map) : map_(map) {}

  void Take(ReplayKeyPress key, uint64_t pass);

  enum class Step { Go, Hold, Jump, End };
  struct Next {
    Step step = Step::Go;
    uint64_t target = 0;  // for Jump: the pass to run to (0: the start)
    friend bool operator==(const Next&, const Next&) = default;
  };
  // What the poll of a pass does: go on, wait for a key, jump, end.
  Next AtPass();
  // What a point inside a pass (a tone's request) does: a pause holds there
  // too, and a jump or the end goes at once; a step taken there, or at the
  // poll the pass began with, goes on to the next poll.
  Next InPass();

  bool paused() const { return paused_; }
  int quarters() const { return kQuarters[speed_]; }
  // Sound plays at the pace, not paused.
  bool audible() const { return !paused_ && speed_ == kNormalSpeed; }

  // The state as the window shows it at pass `pass` and the game's time
  // `time`: "x4 · pass 12,345 of 28,201 · 0:07 of 1:13".
  std::string Message(uint64_t pass, host::Time time) const;

 private:
  void JumpTo(uint64_t target);
  // The first of `passes` after `pass`, if any.
  static std::optional<uint64_t> After(const std::vector<uint64_t>& passes, uint64_t pass);

  const ReplayMap& map_;
  size_t speed_ = kNormalSpeed;
  bool paused_ = false;
  // While paused: the steps asked for, and one under way up to the next poll.
  int steps_asked_ = 0;
  bool step_under_way_ = false;
  bool end_ = false;
  std::optional<uint64_t> jump_;
  std::optional<uint64_t> typed_;
};

// The game's clock of a steered replay. While it runs to its target it is
// a virtual one, which sleeping advances at once; from there on it follows
// the machine's clock at the speed asked for, and stands still while the
// replay is held.
class ReplayClock : public host::Clock {
 public:
  explicit ReplayClock(host::Clock& machine) : machine_(machine) {}
  host::Time Now() override;
  void SleepUntil(host::Time t) override;

  // A new run from the start, unseen.
  void Restart();
  // The run goes on live from here, at the game's time it has reached.
  void GoLive();
  bool live() const { return live_; }
  // The speed in quarters of the pace, and whether the game is held.
  void Steer(int quarters, bool held);

 private:
  host::Time MachineTimeOf(host::Time t) const;

  host::Clock& machine_;
  host::VirtualClock unseen_;
  bool live_ = false;
  int quarters_ = 4;
  bool held_ = false;
  host::Time game_at_ = {};     // the game's time at machine_at_
  host::Time machine_at_ = {};
};

// The speaker of a steered replay: it sounds only when audible, and keeps
// the tones not over yet by the game's clock `clock`, so that when the sound
// comes back the tone that is due sounds, and none that is over.
class ReplaySpeaker : public host::Speaker {
 public:
  ReplaySpeaker(host::Speaker& machine, host::Clock& clock) : machine_(machine), clock_(clock) {}
  void Schedule(const host::ToneSegment& tone) override;
  void Silence() override;
  // Audible from now on, or no longer.
  void SetAudible(bool audible);
  // A new run: nothing scheduled, nothing sounding.
  void Restart();

 private:
  void ForgetOverBy(host::Time now);

  host::Speaker& machine_;
  host::Clock& clock_;
  bool audible_ = false;
  std::vector<host::ToneSegment> kept_;
};

struct SteeringOptions {
  uint64_t from = 0;  // the pass to start showing at (0: the start)
  // The replay's state for the window; an empty text clears it.
  std::function<void(const std::string&)> show;
  // Told of every point of every run before it is steered, when given.
  ReplayWatch* watch = nullptr;
};

// What --replay does on a machine with a window: the game replayed at
// LivePace, steered by the keys of the machine's keyboard.
ReplayOutcome ReplaySteered(const Recording& recording, host::Machine& machine, const PlatformOptions& options,
                            bool speed_given, const SteeringOptions& steering);

}  // namespace vq::record
