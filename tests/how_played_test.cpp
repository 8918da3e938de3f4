// How a recorded game was played: games recorded on the virtual clock by a
// machine that pauses, stalls, wakes late or runs slow, then verified; and
// the rule's edges on times laid out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/pacer.h"
#include "record/how_played.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "test_support.h"

namespace vq::testing {
namespace {

using namespace std::chrono_literals;
using host::Time;

const std::string& Picture() {
  static const std::string picture = ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  return picture;
}

// What a real machine adds to the virtual clock: the player's pauses and
// the machine's stalls (each from a time on, for a length, at the first
// look at the clock after it), wake-ups that come late, as on a loaded
// machine, and a machine too slow for the pace, whose every look at the
// clock costs `work`.
struct Trouble {
  struct Hold {
    Time from;
    Time length;
    bool pause;  // the player's; else the machine stood still
  };
  std::vector<Hold> holds;
  Time late_wake{};  // the most a sleep overruns by, in a pattern of its own
  Time work{};
};

class TroubledClock : public host::Clock {
 public:
  TroubledClock(host::VirtualClock& under, const Trouble& trouble) : under_(under), trouble_(trouble) {}
  Time Now() override {
    under_.Advance(trouble_.work);
    for (; next_hold_ < trouble_.holds.size() && trouble_.holds[next_hold_].from <= under_.Now(); ++next_hold_) {
      const Trouble::Hold& hold = trouble_.holds[next_hold_];
      under_.Advance(hold.length);
      if (hold.pause) paused_ += hold.length;
    }
    return under_.Now();
  }
  void SleepUntil(Time t) override {
    // 0, 1/7, 2/7 ... of the most, over and over.
    wakes_ = (wakes_ + 1) % 8;
    under_.SleepUntil(t + trouble_.late_wake * wakes_ / 7);
  }
  Time paused() const { return paused_; }

 private:
  host::VirtualClock& under_;
  const Trouble& trouble_;
  size_t next_hold_ = 0;
  Time paused_{};
  int wakes_ = 0;
};

// The headless machine seen through that clock.
class TroubledMachine : public host::Machine {
 public:
  explicit TroubledMachine(const Trouble& trouble) : clock_(under_.clock(), trouble) {}
  host::Clock& clock() override { return clock_; }
  host::Display& display() override { return under_.display(); }
  host::Keyboard& keyboard() override { return under_.keyboard(); }
  host::Speaker& speaker() override { return under_.speaker(); }
  host::FileSystem& files() override { return under_.files(); }
  host::Console& console() override { return under_.console(); }
  bool QuitRequested() const override { return under_.QuitRequested(); }
  Time TimePaused() const override { return clock_.paused(); }
  host::HeadlessMachine& under() { return under_; }

 private:
  host::HeadlessMachine under_;
  TroubledClock clock_;
};

// A short game: S at 1 s, the sight moved up and right and a shot at 3 s,
// Escape at 10 s, by the virtual clock; typed at the window's keys, or
// piped in all at once.
struct Game {
  uint32_t pace = PlatformOptions{}.passes_per_second;
  bool piped = false;
};

std::string Recorded(const Game& game, const Trouble& trouble) {
  TroubledMachine machine(trouble);
  machine.under().files().Add("quoda", Picture());
  machine.under().console().output_redirected = true;
  if (game.piped) {
    machine.under().console().input_redirected = true;
    machine.under().console().input = "s" + std::string(3000, '9') + " " + std::string(12000, '5') + "\x1b";
  } else {
    host::ScriptedKeyboard& keys = machine.under().keyboard();
    keys.TypeAt(1s, "s");
    keys.TypeAt(3s, "99999999 ");
    keys.TypeAt(10s, "\x1b");
  }
  PlatformOptions options;
  options.passes_per_second = game.pace;
  std::FILE* out = std::tmpfile();
  record::RecordGame(machine, options, out);
  std::rewind(out);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  std::fclose(out);
  return text;
}

record::Verdict Verified(const std::string& text) {
  const std::string path = MakeTempDir() + "/game.rec";
  std::ofstream(path, std::ios::binary) << text;
  host::MemoryFileSystem files;
  files.Add("quoda", Picture());
  return record::VerifyRecording(path, files);
}

TEST(HowPlayed, OnlyAGameAtTheDefaultPaceFromAPersonWhoseTimesFitIsLive) {
  const Trouble none;
  const Trouble pauses{{{500ms, 3s, true}, {5s, 5s, true}, {12s, 100ms, true}}};
  const Trouble stall{{{5s, 2s, false}}};
  const struct {
    const char* name;
    Game game;
    Trouble trouble;
    const char* how;       // the verdict's words after its "; "
    const char* recorded;  // a line of the recording, when it says so; "" none
  } cases[] = {
      {"at the pace", {}, none, "played live at the pace", ""},
      // Woken up to 15 ms late, the passes are made up.
      {"on a loaded machine", {}, {{}, 15ms}, "played live at the pace", ""},
      {"paused at the title, in play and for a moment", {}, pauses, "played live at the pace", " pause 5000 at "},
      {"the machine stopped in play", {}, stall, "played live at the pace", " stall 200"},
      {"a stall and a pause on one pass", {}, {{{5s, 2s, false}, {5s, 3s, true}}}, "played live at the pace",
       " pause 3000 at "},
      // A lag the pacer makes up at twice the pace.
      {"a hiccup", {}, {{{5s, 200ms, false}}}, "played live at the pace", ""},
      {"loaded, paused and stalled", {}, {{{500ms, 3s, true}, {5s, 2s, false}, {6s, 1s, true}}, 15ms},
       "played live at the pace", ""},
      // Each pass costs the machine 0.8 ms: 1250 passes a second.
      {"a machine too slow for the pace", {}, {{}, {}, 400us}, "not live: slower than its pace by ", ""},
      {"pace 100", {.pace = 100}, none, "not live: pace 100", "\npace 100\n"},
      {"pace 100, paused", {.pace = 100}, pauses, "not live: pace 100", ""},
      {"unpaced", {.pace = 0}, none, "not live: unpaced", "\npace 0\n"},
      {"keys from a stream", {.piped = true}, none, "not live: keys from a stream", "\ninput redirected\n"},
      {"keys from a stream at pace 100", {.pace = 100, .piped = true}, none, "not live: keys from a stream, pace 100",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Recorded(c.game, c.trouble);
    if (*c.recorded) {
      EXPECT_NE(text.find(c.recorded), std::string::npos) << text;
    }
    const record::Verdict verdict = Verified(text);
    EXPECT_EQ(verdict.status, record::kMatchStatus) << verdict.line;
    const size_t how = verdict.line.find("; ");
    ASSERT_NE(how, std::string::npos) << verdict.line;
    EXPECT_EQ(verdict.line.substr(how + 2, std::string_view(c.how).size()), c.how) << verdict.line << "\n" << text;
  }
}

// ---- The rule's edges, on times laid out by hand ----

// Play at 1750 passes a second from pass 1 at 1000 ms: the replay took
// pass N (N - 1) / 1750 s after pass 1.
Time Replayed(uint64_t pass) { return Time(std::chrono::seconds(pass - 1)) / 1750; }

struct Line {
  record::Event::What what;
  uint64_t pass;
  uint64_t at;  // ms
  uint64_t length = 0;
};

record::HowPlayed Judged(std::span<const Line> lines) {
  record::Recording recording;
  recording.header.pace = 1750;
  std::vector<record::Reached> reached;
  for (const Line& line : lines) {
    record::Event event;
    event.what = line.what;
    event.at = {PlayPoint::Kind::Pass, line.pass};
    event.time = line.at;
    event.length = line.length;
    recording.events.push_back(event);
    reached.push_back({Replayed(line.pass), line.pass > 1 ? Replayed(line.pass - 1) : Time{}});
  }
  return record::JudgeHowPlayed(recording, reached);
}

TEST(HowPlayed, EveryEventOfAStretchMayStrayAsFarAsThePacerMakesUpAndAJitter) {
  using W = record::Event::What;
  ASSERT_EQ(record::LiveTolerance(), Pacer::kStallLimit + record::kTimingJitter);
  const uint64_t most = std::chrono::duration_cast<std::chrono::milliseconds>(record::LiveTolerance()).count();
  // Pass 17501 is 10 s into play.
  const struct {
    const char* name;
    std::vector<Line> lines;
    const char* how;
  } cases[] = {
      {"on time", {{W::Mark, 1, 1000}, {W::Key, 17501, 11000}}, "played live at the pace"},
      {"as late as may be", {{W::Mark, 1, 1000}, {W::Key, 17501, 11000 + most}}, "played live at the pace"},
      {"a millisecond later", {{W::Mark, 1, 1000}, {W::Key, 17501, 11001 + most}},
       "not live: slower than its pace by 0.3 s"},
      {"as early as may be", {{W::Mark, 1, 1000}, {W::Key, 17501, 11000 - most}}, "played live at the pace"},
      {"a millisecond earlier", {{W::Mark, 1, 1000}, {W::Key, 17501, 10999 - most}},
       "not live: faster than its pace by 0.3 s"},
      // Each stretch on its own: a lag the pacer dropped is never counted again.
      {"late twice, a stall between",
       {{W::Mark, 1, 1000}, {W::Key, 17501, 11200}, {W::Stall, 17502, 11200, 900}, {W::Key, 35001, 22100 + 200}},
       "played live at the pace"},
      {"a stall's own length is no lateness", {{W::Mark, 1, 1000}, {W::Stall, 17502, 11000, 60000}, {W::Key, 35001, 81000}},
       "played live at the pace"},
      {"late before a stall", {{W::Mark, 1, 1000}, {W::Stall, 17502, 12000, 500}, {W::Key, 35001, 22500}},
       "not live: slower than its pace by 1.0 s"},
      {"a pause is left out", {{W::Mark, 1, 1000}, {W::Pause, 8751, 6000, 30000}, {W::Key, 17501, 41000}},
       "played live at the pace"},
      {"a pause on a stall's pass", {{W::Mark, 1, 1000}, {W::Stall, 8751, 6000, 1000}, {W::Pause, 8751, 6000, 4000},
                                     {W::Key, 17501, 16000}},
       "played live at the pace"},
      // Falling behind stretch after stretch adds up.
      {"slow in two stretches",
       {{W::Mark, 1, 1000}, {W::Key, 17501, 12000}, {W::Stall, 17502, 12000, 500}, {W::Key, 35001, 24500}},
       "not live: slower than its pace by 3.0 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Judged(c.lines).Text(), c.how);
  }
}

}  // namespace
}  // namespace vq::testing
