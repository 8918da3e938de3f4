/*
 * Lets the player pause, step, change speed and jump about in a recorded game. ReplaySteered first
 * runs the game unseen to map its passes, then plays it with a Steering that reads keys at passes
 * and tone requests and carries what ReplayControls decides to the clock and speaker. A jump,
 * forward or back, is a new run from the start: Steer throws Rerun, ReplaySteered catches it, and
 * the next run stays on a virtual clock and an unseen display up to the target. Controls, clock
 * and speaker outlive the runs; display and steered machine are made anew.
 */
#include "record/replay_controls.h"

#include <algorithm>
#include <chrono>

#include "game/game.h"
#include "host/pc/pc_timer.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "record/machine_overlay.h"

namespace vq::record {
namespace {

using std::chrono::milliseconds;

// The grey keys and the keypad's without Num Lock come with no character.
constexpr uint8_t kHomeScan = 71, kLeftScan = 75, kRightScan = 77;
// The longest pass number that can be typed.
constexpr uint64_t kLongestTyped = 9'999'999'999;
// The window's line follows the passes no more often than this.
constexpr host::Time kMessageEvery = milliseconds(100);

// A game's time as "1:13", whole seconds.
std::string Clock(host::Time t) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t).count();
  const auto s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

std::string SpeedWord(int quarters) {
  // The speed is in quarters: 1 gives "x1/4", 2 "x1/2", 4 "x1" and 8 "x2". The divisions drop
  // fractions, so 6 would read "x1".
  if (quarters < 4) return "x1/" + std::to_string(4 / quarters);
  return "x" + std::to_string(quarters / 4);
}

}  // namespace

std::optional<ReplayKeyPress> ReplayKeyOf(host::PcKey key) {
  const auto press = [](ReplayKey what, int digit = 0) { return std::optional(ReplayKeyPress{what, digit}); };
  const uint8_t c = key.character;
  // Characters are tried before scan codes, so the keypad's 4 with Num Lock is a digit, and
  // without it steps back.
  if (c >= '0' && c <= '9') return press(ReplayKey::Digit, c - '0');
  switch (c) {
    case ' ': case 'p': case 'P': return press(ReplayKey::PauseResume);
    case '.': case '>': return press(ReplayKey::Step);
    case ',': case '<': return press(ReplayKey::StepBack);
    case '+': case '=': case ']': return press(ReplayKey::Faster);
    case '-': case '_': case '[': return press(ReplayKey::Slower);
    case 'n': case 'N': return press(ReplayKey::NextHit);
    case 't': case 'T': return press(ReplayKey::NextStrike);
    case 13: return press(ReplayKey::GoToTyped);
    case 8: return press(ReplayKey::EraseDigit);
    case 27: return press(ReplayKey::End);
    case 0: case 0xE0: break;
    default: return std::nullopt;
  }
  switch (key.scan) {
    case kRightScan: return press(ReplayKey::Step);
    case kLeftScan: return press(ReplayKey::StepBack);
    case kHomeScan: return press(ReplayKey::Start);
    default: return std::nullopt;
  }
}

// ---- The map ----

namespace {

// Notes the game's clock at each poll, and where the score rose and the
// towers fell.
class Mapper : public ReplayWatch {
 public:
  Mapper(ReplayMap& map, host::Clock& clock) : map_(map), clock_(clock) {}
  void Before(const PlayPoint& at, const Game& game) override {
    if (at.kind == PlayPoint::Kind::Tone || at.kind == PlayPoint::Kind::Title) return;
    const GameState& s = game.state;
    // A change seen at one poll was made in the pass that began at the poll before, so it is noted
    // under last_pass_: a score that differs at poll 41 is listed as 40. The first poll has
    // nothing to compare with and just fills the fields. The wait at game over is compared too, so
    // a change in the last pass is not lost.
    if (last_pass_ > 0) {
      if (s.Score != score_) map_.hits.push_back(last_pass_);
      if (s.LeftTowerDown != left_down_ || s.RightTowerDown != right_down_) map_.strikes.push_back(last_pass_);
    }
    score_ = s.Score;
    left_down_ = s.LeftTowerDown;
    right_down_ = s.RightTowerDown;
    if (at.kind != PlayPoint::Kind::Pass) return;
    last_pass_ = at.count;
    map_.passes = at.count;
    map_.end = clock_.Now();
  }

 private:
  ReplayMap& map_;
  host::Clock& clock_;
  uint64_t last_pass_ = 0;
  Real score_, left_down_, right_down_;
};

}  // namespace

// The pace has to be that of the steered run, or the map's times would not agree with that run's
// clock.
ReplayMap MapReplay(const Recording& recording, host::FileSystem& files, uint32_t pace) {
  ReplayMap map;
  host::HeadlessMachine machine;
  MachineOverlay with_files(machine);
  with_files.files_ = &files;
  PlatformOptions at_pace;
  at_pace.passes_per_second = pace;
  Mapper mapper(map, machine.clock());
  ReplayGame(recording, with_files, at_pace, nullptr, true, &mapper);
  return map;
}

// ---- The controls ----

void ReplayControls::Take(ReplayKeyPress key, uint64_t pass) {
  pass = jump_.value_or(pass);  // keys in a row go on from the jump they asked for
  if (typed_ && key.what != ReplayKey::Digit && key.what != ReplayKey::EraseDigit &&
      key.what != ReplayKey::GoToTyped && key.what != ReplayKey::End)
    typed_.reset();  // another key leaves the number typed
  switch (key.what) {
    case ReplayKey::PauseResume:
      paused_ = !paused_;
      steps_asked_ = 0;
      break;
    case ReplayKey::Step:
      // A press while the game runs just pauses it; presses made while paused each ask for one
      // step, and they add up.
      if (paused_) ++steps_asked_;
      paused_ = true;
      break;
    case ReplayKey::StepBack:
      paused_ = true;
      steps_asked_ = 0;
      if (pass > 1) JumpTo(pass - 1);
      break;
    case ReplayKey::Faster:
      speed_ = std::min(speed_ + 1, kQuarters.size() - 1);
      break;
    case ReplayKey::Slower:
      speed_ = speed_ > 0 ? speed_ - 1 : 0;
      break;
    case ReplayKey::NextHit:
      if (const auto hit = After(map_.hits, pass)) JumpTo(*hit);
      break;
    case ReplayKey::NextStrike:
      if (const auto strike = After(map_.strikes, pass)) JumpTo(*strike);
      break;
    case ReplayKey::Start:
      JumpTo(0);
      break;
    case ReplayKey::Digit:
      // Up to 999,999,999 another digit fits, as it gives at most 9,999,999,999; beyond that the
      // digit is ignored, so the number cannot overflow.
      if (typed_.value_or(0) <= kLongestTyped / 10) typed_ = typed_.value_or(0) * 10 + key.digit;
      break;
    case ReplayKey::EraseDigit:
      if (typed_) typed_ = *typed_ >= 10 ? std::optional(*typed_ / 10) : std::nullopt;
      break;
    case ReplayKey::GoToTyped:
      // A number past the end goes to the last pass mapped, which a rerun can reach.
      if (typed_) JumpTo(std::min(*typed_, map_.passes));
      typed_.reset();
      break;
    case ReplayKey::End:
      end_ = true;
      break;
  }
}

// Steps asked for at the old place are dropped, so they do not run on at the new one; the pause
// stays as it was.
void ReplayControls::JumpTo(uint64_t target) {
  jump_ = target;
  steps_asked_ = 0;
  step_under_way_ = false;
}

std::optional<uint64_t> ReplayControls::After(const std::vector<uint64_t>& passes, uint64_t pass) {
  // Strictly later than `pass`, so pressing again moves on: with 40 and 90 listed, 40 gives 90.
  // The list must be in rising order.
  const auto next = std::upper_bound(passes.begin(), passes.end(), pass);
  if (next == passes.end()) return std::nullopt;
  return *next;
}

ReplayControls::Next ReplayControls::AtPass() {
  step_under_way_ = false;  // a step ends at the poll after the one it began in
  return InPass();
}

// An end goes before a jump, and a jump before the pause. The jump is cleared as it is handed out,
// since the controls live on into the rerun and would ask for it again.
ReplayControls::Next ReplayControls::InPass() {
  if (end_) return {Step::End};
  if (jump_) {
    const uint64_t target = *jump_;
    jump_.reset();
    return {Step::Jump, target};
  }
  if (!paused_ || step_under_way_) return {Step::Go};
  if (steps_asked_ == 0) return {Step::Hold};
  --steps_asked_;
  // A step begun at pass 50 lets the tone requests within that pass go on too, until AtPass at
  // poll 51 clears the flag and the game holds.
  step_under_way_ = true;  // on to the next poll
  return {Step::Go};
}

std::string ReplayControls::Message(uint64_t pass, host::Time time) const {
  std::string line = paused_ ? "paused" : SpeedWord(quarters());
  if (typed_) line += " · go to pass " + GroupedDigits(*typed_) + "_ (Enter)";
  line += " · pass " + GroupedDigits(pass) + " of " + GroupedDigits(map_.passes);
  // The map's end is the time of the last poll, and the game can run on past it; the minimum keeps
  // the time shown within the total.
  if (map_.end > host::Time::zero()) line += " · " + Clock(std::min(time, map_.end)) + " of " + Clock(map_.end);
  return line;
}

// ---- The clock ----

host::Time ReplayClock::Now() {
  if (!live_) return unseen_.Now();
  if (held_) return game_at_;
  // Game time runs on from the last anchor at quarters_ / 4 of the machine's speed: at 8 quarters,
  // 1 second of the machine is 2 seconds of the game.
  return game_at_ + (machine_.Now() - machine_at_) * quarters_ / 4;
}

// Rounded up, so that the game's time has reached `t` by then.
host::Time ReplayClock::MachineTimeOf(host::Time t) const {
  // With 8 quarters and 11 units to go, (44 + 7) / 8 gives 6, at which Now() has moved on by 12;
  // rounded down, 5 would give 10 and the sleep would end too early.
  return machine_at_ + ((t - game_at_) * 4 + host::Time(quarters_ - 1)) / quarters_;
}

void ReplayClock::SleepUntil(host::Time t) {
  if (!live_) return unseen_.SleepUntil(t);
  // While held, the game's time stands still and no machine time answers to `t`, so there is
  // nothing to sleep for.
  if (held_ || t <= Now()) return;
  machine_.SleepUntil(MachineTimeOf(t));
}

void ReplayClock::Restart() {
  unseen_ = host::VirtualClock();
  live_ = false;
}

// Game time goes on from where the virtual clock stood, so the game sees no leap when its picture
// appears.
void ReplayClock::GoLive() {
  game_at_ = unseen_.Now();
  machine_at_ = machine_.Now();
  live_ = true;
}

void ReplayClock::Steer(int quarters, bool held) {
  if (quarters == quarters_ && held == held_) return;
  if (live_) {
    // The time so far is settled at the old speed first; without this, 4 seconds already played at
    // x1 would turn into 8 on a change to x2. Now() reads machine_at_, so game_at_ must be taken
    // before it is moved.
    game_at_ = Now();
    machine_at_ = machine_.Now();
  }
  quarters_ = quarters;
  held_ = held;
}

// ---- The speaker ----

void ReplaySpeaker::ForgetOverBy(host::Time now) {
  std::erase_if(kept_, [now](const host::ToneSegment& tone) { return tone.start + host::ToneTickTime(tone.ticks) <= now; });
}

void ReplaySpeaker::Schedule(const host::ToneSegment& tone) {
  ForgetOverBy(clock_.Now());
  // Tones are kept even while inaudible, so that SetAudible can bring back one not yet over when
  // the run goes live or leaves a pause.
  kept_.push_back(tone);
  if (audible_) machine_.Schedule(tone);
}

void ReplaySpeaker::Silence() {
  kept_.clear();
  machine_.Silence();
}

void ReplaySpeaker::SetAudible(bool audible) {
  if (audible == audible_) return;
  audible_ = audible;
  if (!audible) return machine_.Silence();
  ForgetOverBy(clock_.Now());
  for (const host::ToneSegment& tone : kept_) machine_.Schedule(tone);
}

void ReplaySpeaker::Restart() {
  kept_.clear();
  audible_ = false;
  machine_.Silence();
}

// ---- The steered replay ----

namespace {

// Leaves a run of the game for another from the start.
struct Rerun {
  uint64_t target;
};

// The display of a steered run: one nobody sees until the run reaches its
// target, then the machine's, with the picture reached.
class ReplayDisplay : public host::Display {
 public:
  explicit ReplayDisplay(host::Display& machine) : machine_(machine) {}
  bool Open() override { return Current().Open(); }
  bool IsOpen() const override { return live_ ? machine_.IsOpen() : unseen_.IsOpen(); }
  void Close() override { Current().Close(); }
  uint8_t* LockPixels() override { return Current().LockPixels(); }
  void UnlockPixels(host::ChangedRows changed) noexcept override { Current().UnlockPixels(changed); }

  void GoLive() {
    // Set before the returns below: if the game has not opened its display yet, its own Open()
    // then goes to the machine's. The switch must not fall between a LockPixels and its
    // UnlockPixels, which would then reach different displays.
    live_ = true;
    if (!unseen_.IsOpen()) return;
    if (!machine_.IsOpen() && !machine_.Open()) return;
    if (uint8_t* pixels = machine_.LockPixels()) std::copy(unseen_.pixels().begin(), unseen_.pixels().end(), pixels);
    // The machine's display has none of the rows drawn unseen, so the whole picture is marked as
    // changed.
    machine_.UnlockPixels(host::ChangedRows::All());
  }

 private:
  host::Display& Current() { return live_ ? machine_ : static_cast<host::Display&>(unseen_); }

  host::Display& machine_;
  host::HeadlessDisplay unseen_;
  bool live_ = false;
};

// The machine a steered run plays on: the machine's but for the clock, the
// display and the speaker.
class SteeredMachine : public MachineOverlay {
 public:
  SteeredMachine(host::Machine& machine, ReplayClock& clock, ReplayDisplay& display, ReplaySpeaker& speaker)
      : MachineOverlay(machine), clock_(clock), display_(display) {
    speaker_ = &speaker;
  }
  host::Clock& clock() override { return clock_; }
  host::Display& display() override { return display_; }

 private:
  ReplayClock& clock_;
  ReplayDisplay& display_;
};

// Steers one run: unseen up to the target, then by the keys.
class Steering : public ReplayWatch {
 public:
  struct Parts {
    host::Machine& machine;
    ReplayControls& controls;
    ReplayClock& clock;
    ReplaySpeaker& speaker;
    const SteeringOptions& options;
  };
  Steering(Parts parts, ReplayDisplay& display, uint64_t target) : parts_(parts), display_(display), target_(target) {
    if (target_ == 0) GoLive();
  }

  void Before(const PlayPoint& at, const Game& game) override {
    if (parts_.options.watch) parts_.options.watch->Before(at, game);
    if (!parts_.clock.live()) {
      // The target is a pass; a game over before it shows the end.
      const bool reached = at.kind == PlayPoint::Kind::Pass ? at.count >= target_ : at.kind == PlayPoint::Kind::GameOver;
      if (!reached) return;
      GoLive();
    }
    // The poll that made the run live is steered as well, so a jump to pass 50 made while paused
    // holds at poll 50. Title and game-over waits are not steered.
    if (at.kind == PlayPoint::Kind::Pass) return Steer(at.count, true);
    if (at.kind == PlayPoint::Kind::Tone) return Steer(game.platform.passes(), false);
  }

  bool ended_by_player() const { return ended_; }

 private:
  void GoLive() {
    display_.GoLive();
    parts_.clock.GoLive();
    parts_.clock.Steer(parts_.controls.quarters(), false);
    parts_.speaker.SetAudible(parts_.controls.audible());
  }

  void Steer(uint64_t pass, bool at_poll) {
    host::Machine& machine = parts_.machine;
    ReplayControls& controls = parts_.controls;
    for (;;) {
      bool pressed = false;
      // Keys are taken from the machine itself, because ReplayGame puts another keyboard in front
      // of the game.
      while (const std::optional<host::PcKey> key = machine.keyboard().TakeKey()) {
        if (const auto press = ReplayKeyOf(*key)) {
          controls.Take(*press, pass);
          pressed = true;
        }
      }
      const ReplayControls::Next next = at_poll ? controls.AtPass() : controls.InPass();
      // The clock is held and the speaker silenced before the wait for a key, or game time and
      // tones would run on through the pause.
      parts_.clock.Steer(controls.quarters(), next.step == ReplayControls::Step::Hold);
      parts_.speaker.SetAudible(controls.audible() && next.step == ReplayControls::Step::Go);
      Show(pass, pressed || next.step == ReplayControls::Step::Hold);
      switch (next.step) {
        case ReplayControls::Step::Go:
          return;
        case ReplayControls::Step::End:
          ended_ = true;
          EndProgram();
          break;
        case ReplayControls::Step::Jump:
          throw Rerun{next.target};
        case ReplayControls::Step::Hold:
          if (machine.EndRequested()) return;  // the game notices it at once
          machine.keyboard().AwaitKey();
          break;
      }
    }
  }

  // The state for the window: at once when it changed by a key, else now
  // and then as the passes go.
  void Show(uint64_t pass, bool at_once) {
    if (!parts_.options.show) return;
    // The limit on updates is measured by the machine's clock, as the game's may be held or run at
    // another speed.
    const host::Time now = parts_.machine.clock().Now();
    if (!at_once && shown_at_ && now - *shown_at_ < kMessageEvery) return;
    std::string line = parts_.controls.Message(pass, parts_.clock.Now());
    shown_at_ = now;
    if (line == shown_) return;
    shown_ = line;
    parts_.options.show(line);
  }

  Parts parts_;
  ReplayDisplay& display_;
  const uint64_t target_;
  bool ended_ = false;
  std::optional<host::Time> shown_at_;
  std::string shown_;
};

}  // namespace

ReplayOutcome ReplaySteered(const Recording& recording, host::Machine& machine, const PlatformOptions& options,
                            bool speed_given, const SteeringOptions& steering) {
  PlatformOptions at_its_pace = options;
  at_its_pace.passes_per_second = LivePace(recording, options, speed_given);
  // The map is made before the first run because its pass count limits the starting target; a
  // target beyond it would leave the run unseen until the game over.
  const ReplayMap map = MapReplay(recording, machine.files(), at_its_pace.passes_per_second);
  ReplayControls controls(map);
  ReplayClock clock(machine.clock());
  ReplaySpeaker speaker(machine.speaker(), clock);
  uint64_t target = std::min(steering.from, map.passes);
  for (;;) {
    clock.Restart();
    speaker.Restart();
    ReplayDisplay display(machine.display());
    SteeredMachine steered(machine, clock, display, speaker);
    Steering steer({machine, controls, clock, speaker, steering}, display, target);
    try {
      ReplayOutcome outcome = ReplayGame(recording, steered, at_its_pace, &machine.console(), false, &steer);
      // An end asked for by the player counts as a stop, which Judge answers without comparing the
      // unfinished game.
      outcome.stopped = outcome.stopped || steer.ended_by_player();
      if (steering.show) steering.show("");
      return outcome;
    } catch (const Rerun& jump) {
      target = jump.target;
    }
  }
}

}  // namespace vq::record
