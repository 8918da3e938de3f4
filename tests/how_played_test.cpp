// How a recorded game was played: games recorded on the virtual clock by a
// machine that pauses, stalls, wakes late or runs slow, then verified; the
// rule's edges on times laid out by hand; and what --info tells of a game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/pacer.h"
#include "record/how_played.h"
#include "record/info.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "recording_text.h"
#include "test_support.h"
#include "troubled_machine.h"

namespace vq::testing {
namespace {

using namespace std::chrono_literals;
using host::Time;

// Read once, on the first call, and kept for the rest of the run, so the reference stays valid and
// the many recordings of a table do not read the file again.
const std::string& Picture() {
  static const std::string picture = ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  return picture;
}

// A short game: S at 1 s, the sight moved up and right and a shot at 3 s,
// Escape at 10 s, by the virtual clock; typed at the window's keys, or
// piped in all at once.
struct Game {
  // Taken from PlatformOptions and not written as a number, so a Game left as {} is at the default
  // pace, whatever that is. 0 plays unpaced.
  uint32_t pace = PlatformOptions{}.passes_per_second;
  bool piped = false;
};

// Plays one whole game on a machine with the given troubles and returns the recording's text. The
// files, console and keys belong to the machine under the troubled one, hence under(). Both ways
// of giving keys end with Escape, which ends the game and with it the recording.
std::string Recorded(const Game& game, const Trouble& trouble) {
  TroubledMachine machine(trouble);
  machine.under().files().Add("quoda", Picture());
  machine.under().console().output_redirected = true;
  if (game.piped) {
    machine.under().console().input_redirected = true;
    // Piped keys have no times of their own: after the S taken at the title, each pass takes one.
    // That makes 3000 + 1 + 12000 + 1 = 15002 passes, the count the summary test expects, and at
    // pace 100 about 150 s.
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
  return ReadBackAndClose(out);
}

// VerifyRecording and RecordingInfo take a path, so the text has to go to disk. The stream is a
// temporary, closed at the end of its statement, so the file is complete before its path is
// returned. The name game.rec shows up in error messages, and the last check of this file looks
// for it.
std::string Saved(const std::string& text) {
  const std::string path = MakeTempDir() + "/game.rec";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

host::MemoryFileSystem WithThePicture() {
  host::MemoryFileSystem files;
  files.Add("quoda", Picture());
  return files;
}

// Replays the recording against the same picture it was made with; Recorded and this function both
// take it from Picture().
record::Verdict Verified(const std::string& text) {
  host::MemoryFileSystem files = WithThePicture();
  return record::VerifyRecording(Saved(text), files);
}

// Each game is recorded, then verified, and the verdict must both match and tell how the game was
// played. In a Trouble's list, true marks a pause and false a stall: {5s, 2s, false} stops the
// machine for two seconds, five seconds in.
TEST(HowPlayed, OnlyAGameAtTheDefaultPaceFromAPersonWhoseTimesFitIsLive) {
  const Trouble none;
  const Trouble pauses{{{500ms, 3s, true}, {5s, 5s, true}, {12s, 100ms, true}}};
  const Trouble stall{{{5s, 2s, false}}};
  const struct {
    const char* name;
    Game game;
    Trouble trouble;
    // Compared as a beginning only, so a case can leave the figure open, as "slower than its pace
    // by " does.
    const char* how;       // the verdict's words after its "; "
    const char* recorded;  // a line of the recording, when it says so; "" none
  } cases[] = {
      {"at the pace", {}, none, "played live at the pace", ""},
      // Woken up to 15 ms late, the passes are made up.
      {"on a loaded machine", {}, {{}, 15ms}, "played live at the pace", ""},
      {"paused at the title, in play and for a moment", {}, pauses, "played live at the pace", " pause 5000 at "},
      {"the machine stopped in play", {}, stall, "played live at the pace", " stall 20"},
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
    // An empty string means the case asks nothing of the recording's text. The others are searched
    // for as they stand: " stall 20" fits any length beginning with 20, such as 2000 ms, and
    // leaves the last milliseconds open.
    if (*c.recorded) {
      EXPECT_NE(text.find(c.recorded), std::string::npos) << text;
    }
    const record::Verdict verdict = Verified(text);
    // A game that is not live still matches: how it was played is told beside the verdict and does
    // not change the status.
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

// One event laid out by hand: the pass it came on and the time the recording gives it. The length
// counts for stalls and pauses only and stays 0 for the rest.
struct Line {
  record::Event::What what;
  uint64_t pass;
  uint64_t at;  // ms
  uint64_t length = 0;
};

// Builds a recording and, beside it, the times at which a replay reaches the same events; the two
// lists must keep the same order and length. Their clocks start apart, pass 1 being at 1000 ms in
// the recording and at 0 in the replay, so only the time passed since an earlier event can be
// compared. The pace set here has to agree with the 1750 in Replayed.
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
    // Each entry holds the time of the event's pass and of the pass before it. Pass 1 has none
    // before it, and Replayed(0) would wrap round, its pass number being unsigned, so zero is
    // given instead. For pass 17501 the first time is 17500 / 1750 = 10 s.
    reached.push_back({Replayed(line.pass), line.pass > 1 ? Replayed(line.pass - 1) : Time{}});
  }
  return record::JudgeHowPlayed(recording, reached);
}

// The sums behind the table: pass 17501 is due at 1000 + 10000 = 11000 ms and pass 35001 ten
// seconds later. A stall starts a new stretch, counted from the stall's end. In "late twice" the
// second key is due at 11200 + 900 + 10000 = 22100 and comes 200 ms late; the 200 ms from before
// the stall are not added, or the two would be too much. In "slow in two stretches" the first is 1
// s late and the second, due at 12000 + 500 + 10000 = 22500, is 2 s late; each is beyond the
// tolerance, so they add up to 3.0 s.
TEST(HowPlayed, EveryEventOfAStretchMayStrayAsFarAsThePacerMakesUpAndAJitter) {
  using W = record::Event::What;
  ASSERT_EQ(record::LiveTolerance(), Pacer::kStallLimit + record::kTimingJitter);
  // The cast rounds down, so `most` is within the tolerance and one millisecond more is past it,
  // even if the tolerance is no whole number of milliseconds.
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
    // Compared whole, unlike the verdicts above, so the figure in seconds is checked too.
    EXPECT_EQ(Judged(c.lines).Text(), c.how);
  }
}

// ---- What --info tells ----

TEST(HowPlayed, TheSummaryTellsTheGameLineByLine) {
  // Both pauses lie before the Escape at 10 s, the first of them still at the title, before S at 1
  // s. The summary's 10.0 s therefore holds the 3 + 2 = 5.0 s of pauses.
  const std::string live = Recorded({}, {{{500ms, 3s, true}, {5s, 2s, true}}});
  const std::string path = Saved(live);
  host::MemoryFileSystem files = WithThePicture();
  const record::Verdict info = record::RecordingInfo(path, files);
  EXPECT_EQ(info.status, record::kMatchStatus);
  const auto closing = live.find("\nclosing status 0 score 0 passes ");
  ASSERT_NE(closing, std::string::npos) << live;
  // 33 is the length of the text searched for above, its leading newline included, so this takes
  // the number up to the next space. Changing that text means changing all three 33s.
  const std::string passes = live.substr(closing + 33, live.find(' ', closing + 33) - closing - 33);
  // The whole summary is compared, so the order of its lines counts. The pass count and the
  // fingerprint's 16 characters come from the recording itself; 12 is the length of "fingerprint
  // ".
  EXPECT_EQ(info.line, "recording: " + path +
                           "\n"
                           "version: 2\n"
                           "program: vorquoda " VQ_VERSION
                           "\n"
                           "picture: " + std::to_string(Picture().size()) + " bytes, fingerprint " +
                           live.substr(live.find("fingerprint ") + 12, 16) +
                           "\n"
                           "pace: 1750 passes a second\n"
                           "keys: from a person at the window's keyboard or controller\n"
                           "live: yes: played live at the pace\n"
                           "passes: " + passes +
                           "\n"
                           "time: 10.0 s, of which 5.0 s in 2 pauses\n"
                           "score: 0\n"
                           "ended: Escape in play, status 0")
      << live;
}

// Where something cannot be told, the summary says so and why, and the status stays that of a
// match; only a recording that cannot be read gives another status.
TEST(HowPlayed, TheSummarySaysWhatItCannotTell) {
  const std::string piped = Recorded({.pace = 100, .piped = true}, {});
  // Cut before the newline that leads to pass 10002, so the text breaks off without a closing line
  // and pass 10001 is the last it vouches for.
  const std::string cut = piped.substr(0, piped.find("\npass 10002 "));
  const std::string first_version = ReadWholeFile(VQ_SOURCE_DIR "/demos/whole-game/game.rec");
  const std::string failed = ReadWholeFile(VQ_SOURCE_DIR "/demos/picture-failure/game.rec");
  // This picture belongs to the failure's recording, which needs it to replay. For the piped game
  // the same file serves as a wrong picture.
  host::MemoryFileSystem failed_picture;
  failed_picture.Add("quoda", ReadWholeFile(VQ_SOURCE_DIR "/demos/picture-failure/quoda"));
  host::MemoryFileSystem no_picture;
  const struct {
    const char* name;
    std::string text;
    host::MemoryFileSystem files;
    // Lines the summary must hold, in any order; the rest of it is not checked.
    std::vector<std::string> lines;
  } cases[] = {
      {"from a stream at another pace", piped, WithThePicture(),
       {"pace: 100 passes a second", "keys: from a redirected stream", "live: no: keys from a stream, pace 100",
        "passes: 15002", "time: 150.0 s", "ended: Escape in play, status 0"}},
      {"cut short", cut, WithThePicture(),
       {"live: no: keys from a stream, pace 100", "passes: at least 10001 (cut short)",
        "time: at least 90.0 s (cut short)", "score: not recorded (cut short)",
        "ended: cut short: the program was ended before it could close the recording"}},
      {"another picture here", piped, failed_picture,
       {"live: cannot be told here: the picture file it was made with is not here (see --verify)"}},
      {"no picture here", piped, no_picture,
       {"live: cannot be told here: the picture file it was made with is not here (see --verify)"}},
      {"a changed ending", Replaced(piped, " score 0 ", " score 50 "), WithThePicture(),
       {"live: cannot be told: it does not replay as recorded (see --verify)", "score: 50"}},
      {"version 1", first_version, WithThePicture(),
       {"version: 1", "pace: not recorded (version 1)", "live: cannot be told: version 1 records no times",
        "passes: 28201", "time: not recorded (version 1)", "score: 300", "ended: Escape at GAME OVER, status 0"}},
      {"a failure", failed, failed_picture,
       {"keys: from a person at the window's keyboard or controller",
        "ended: the failure 'Input past end of file' at 4F66:00DE, status 255"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::MemoryFileSystem files = c.files;
    const record::Verdict info = record::RecordingInfo(Saved(c.text), files);
    EXPECT_EQ(info.status, record::kMatchStatus);
    // The newlines put round both texts make a line match only as a whole, the first and last
    // lines included: "score: 50" is not found in "score: 500".
    for (const std::string& line : c.lines) EXPECT_NE(("\n" + info.line + "\n").find("\n" + line + "\n"), std::string::npos) << line << "\n" << info.line;
  }
  // A pace that is no number makes the file unreadable, unlike the changed score above, which
  // still reads well and only fails to replay. The message names the file and the line at fault.
  host::MemoryFileSystem files = WithThePicture();
  const record::Verdict bad = record::RecordingInfo(Saved(Replaced(piped, "pace 100", "pace fast")), files);
  EXPECT_EQ(bad.status, record::kBadFileStatus);
  EXPECT_NE(bad.line.find("game.rec:5: pace 'fast' is not a whole number"), std::string::npos) << bad.line;
}

}  // namespace
}  // namespace vq::testing
