#include "app/window_games.h"

#include <unistd.h>

#include <ctime>
#include <optional>
#include <utility>
#include <variant>

#include "app/kept_games.h"
#include "game/game.h"
#include "host/posix/end_request.h"
#include "host/terminal_text.h"
#include "platform/number_format.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "record/recorder.h"
#include "record/replay.h"

namespace vq {
namespace {

using host::MessageSlot;

// A line at the terminal; it may hold names from outside, shown escaped.
void Complain(const std::string& line) { host::WriteFully(STDERR_FILENO, "vorquoda: " + host::Escaped(line) + "\n"); }

// The window's machine, but for its display, which stays open at the end of
// a game that another follows.
class WindowKeptOpen : public host::Machine {
 public:
  explicit WindowKeptOpen(host::Machine& under) : under_(under), display_(under.display(), held_) {}
  host::Clock& clock() override { return under_.clock(); }
  host::Display& display() override { return display_; }
  host::Keyboard& keyboard() override { return under_.keyboard(); }
  host::Speaker& speaker() override { return under_.speaker(); }
  host::FileSystem& files() override { return under_.files(); }
  host::Console& console() override { return under_.console(); }
  bool EndRequested() const override { return under_.EndRequested(); }
  host::Time TimePaused() const override { return under_.TimePaused(); }
  // Whether the window stays at the end of the game.
  bool& held() { return held_; }

 private:
  class HeldDisplay : public host::Display {
   public:
    HeldDisplay(host::Display& under, const bool& held) : under_(under), held_(held) {}
    bool Open() override { return under_.Open(); }
    bool IsOpen() const override { return under_.IsOpen(); }
    void Close() override {
      if (!held_) under_.Close();
    }
    uint8_t* LockPixels() override { return under_.LockPixels(); }
    void UnlockPixels(host::ChangedRows changed) noexcept override { under_.UnlockPixels(changed); }

   private:
    host::Display& under_;
    const bool& held_;
  };

  host::Machine& under_;
  bool held_ = false;
  HeldDisplay display_;
};

// Between the game and the seam it is played through (a recorder's, or
// none): S at GAME OVER ends the game there for another to follow. The
// key goes to the game, which takes no notice of it, and the game ends at
// its next poll, where a replay of its recording, having no more keys, ends
// it too.
class PlayAgainSeam : public PlaySeam {
 public:
  PlayAgainSeam(PlaySeam& under, bool offered, std::function<void()> at_game_over, bool& hold_window)
      : under_(under), offered_(offered), at_game_over_(std::move(at_game_over)), hold_window_(hold_window) {}

  std::optional<KeyString> KeyFor(const PlayPoint& at) override {
    if (again_) EndProgram();
    if (at.kind == PlayPoint::Kind::GameOver && !game_over_told_) {
      game_over_told_ = true;
      if (offered_) at_game_over_();
    }
    return under_.KeyFor(at);
  }
  void Polled(const PlayPoint& at, const KeyString& key) override {
    under_.Polled(at, key);
    if (offered_ && at.kind == PlayPoint::Kind::GameOver && (key == "s" || key == "S")) again_ = hold_window_ = true;
  }
  void BeforeTone(uint64_t request) override { under_.BeforeTone(request); }
  bool EndsAt(const PlayPoint& at) override { return under_.EndsAt(at); }
  void Ended(const PlayPoint& at, PlayEnd how) override { under_.Ended(at, how); }

  bool again() const { return again_; }

 private:
  PlaySeam& under_;
  const bool offered_;
  std::function<void()> at_game_over_;
  bool& hold_window_;
  bool again_ = false;
  bool game_over_told_ = false;
};

struct GameRun {
  int status = 0;
  bool again = false;
  bool written = true;  // every line of its recording, when it had one
  std::string score;    // as the game prints it
};

// One game from its title on, recorded into `out` when given.
GameRun PlayOne(WindowKeptOpen& machine, const PlatformOptions& options, std::FILE* out, bool again_offered,
                const std::function<void(const std::string& score)>& at_game_over) {
  PlaySeam from_keyboard;
  std::optional<record::Recorder> recorder;
  if (out) recorder.emplace(machine, out, options.passes_per_second);
  const Game* played = nullptr;
  PlayAgainSeam seam(
      recorder ? static_cast<PlaySeam&>(*recorder) : from_keyboard, again_offered,
      [&] { at_game_over(FormatNumber(played->state.Score)); }, machine.held());
  Platform platform(recorder ? recorder->machine() : machine, options, &seam);
  Game game{platform, GameState{}};
  played = &game;
  const GameEnding ending = PlayUntilEnd(platform, [&] { RunGame(game); });
  GameRun run{ending.status, seam.again(), true, FormatNumber(game.state.Score)};
  if (recorder) run.written = recorder->Finish(platform, ending, game.state.Score);
  return run;
}

// The better of two printed scores.
std::string Better(const std::optional<std::string>& a, const std::string& b) {
  if (!a) return b;
  KeptGame first, second;
  first.score = *a;
  second.score = b;
  return first.score_value() >= second.score_value() ? *a : b;
}

// The game as it was played before games were kept: streams redirected.
int PlayAsEver(host::Machine& machine, const Options& options, const WindowRun& run) {
  if (!run.record_into) {
    Platform platform(machine, options.platform);
    return RunUntilEnd(platform, [&] { RunGame(platform); });
  }
  const record::RecordedGame game = record::RecordGame(machine, options.platform, run.record_into);
  const bool closed = std::fclose(run.record_into) == 0;
  if (closed && game.written) return game.status;
  Complain(run.record_path + ": the recording could not be written in full");
  return game.status == 0 ? 1 : game.status;  // as a screen dump that could not be written
}

}  // namespace

std::string GameOverLine(const std::string& score, const std::string& best) {
  return "Score " + GroupedScore(score) + " \u00b7 best " + GroupedScore(best) +
         " \u00b7 S: play again \u00b7 Esc: leave";
}

int PlayGames(host::SdlMachine& machine, const Options& options, const WindowRun& run) {
  host::Console& console = machine.console();
  if (console.InputRedirected() || console.OutputRedirected()) return PlayAsEver(machine, options, run);
  const std::string& folder = options.keep_games ? run.kept_folder : std::string();
  // The best score is looked up in the folder at the first GAME OVER, not
  // before the window opens: a folder of many games takes a while to read.
  std::optional<std::string> best;
  bool best_looked_up = folder.empty();
  const auto best_so_far = [&] {
    if (!std::exchange(best_looked_up, true))
      if (const std::optional<std::string> kept = BestKnownScore(folder)) best = Better(best, *kept);
    return best;
  };
  bool not_kept_told = false;
  bool record_failed = false;  // --record's file
  WindowKeptOpen window(machine);
  for (bool first = true;; first = false) {
    std::FILE* out = nullptr;
    std::string path;
    const bool recorded_asked = first && run.record_into;
    if (recorded_asked) {
      out = run.record_into;
      path = run.record_path;
    } else if (!folder.empty()) {
      const ClaimedFile claimed = ClaimKeptGame(folder, std::time(nullptr));
      out = claimed.file;
      path = claimed.path;
      if (!out && !not_kept_told) Complain("games are not kept: " + claimed.problem);
      not_kept_told = not_kept_told || !out;
    }
    const GameRun game = PlayOne(window, options.platform, out, options.again, [&](const std::string& score) {
      machine.ShowMessage(MessageSlot::GameOver, GameOverLine(score, Better(best_so_far(), score)));
    });
    best = Better(best, game.score);  // the folder's best is merged in when first asked
    const bool written = !out || (std::fclose(out) == 0 && game.written);
    if (!written && !recorded_asked && std::holds_alternative<record::Verdict>(record::ReadRecording(path))) {
      unlink(path.c_str());  // not even its header: no recording at all
      Complain(path + ": the game could not be kept: the folder is full or cannot be written");
    } else if (!written) {
      Complain(path + ": the recording could not be written in full; it holds the game up to its last whole line");
    }
    if (out && !recorded_asked) {
      // The game goes into the index now, while it takes a moment to replay.
      host::PosixDataFiles pictures;
      KeptGames(folder, &pictures);
      PruneKeptGames(folder, pictures);
    }
    record_failed = record_failed || (recorded_asked && !written);
    if (!game.again) return record_failed && game.status == 0 ? 1 : game.status;
    machine.ClearMessage(MessageSlot::GameOver);
    machine.keyboard().DiscardKeys();
    window.held() = false;
  }
}

}  // namespace vq
