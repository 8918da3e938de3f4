// Recorded games: made on the headless machine as the game is played, read
// back, replayed, and held against how the game really went.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "game/game.h"
#include "platform/program_end.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "recording_text.h"
#include "test_support.h"

namespace vq::testing {
namespace {

using record::Recording;
using record::Verdict;

const std::string& Picture() {
  static const std::string picture = ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  return picture;
}

PlatformOptions Unpaced() {
  PlatformOptions options;
  options.passes_per_second = 0;
  return options;
}

// "s", then `count` polls that each take `key`.
std::string Keys(std::string_view start, size_t count, char key) { return std::string(start) + std::string(count, key); }
const std::string kWholeGame = Keys("s", 26600, '5') + " 8s\x1b";
const std::string kOneHit = "s" + std::string(19, '2') + std::string(15, '4') + std::string(500, '5') + " ";

// A game as it was played, with and without a recorder watching.
struct Played {
  std::string recording;
  int status = 0;
  std::string output;
  uint64_t screen = 0;
};

// A headless machine the tests set up: the picture file, the streams, keys.
struct MachineSetup {
  std::string input;  // redirected standard input, when not empty
  bool output_redirected = true;
  std::function<void(host::HeadlessMachine&)> more = [](host::HeadlessMachine&) {};
  uint32_t pace = 0;  // passes per second, on the virtual clock
  void Apply(host::HeadlessMachine& machine) const {
    machine.files().Add("quoda", Picture());
    machine.console().input_redirected = !input.empty();
    machine.console().input = input;
    machine.console().output_redirected = output_redirected;
    more(machine);
  }
};

uint64_t ScreenOf(host::HeadlessMachine& machine) {
  record::Fingerprint screen;
  screen.Add(std::span(machine.display().pixels()));
  return screen.value();
}

// Plays on `machine`, seen through `through` when given, and records.
Played PlayRecorded(host::HeadlessMachine& machine, host::Machine& through, uint32_t pace = 0) {
  std::FILE* out = std::tmpfile();
  Played played;
  PlatformOptions options;
  options.passes_per_second = pace;
  const record::RecordedGame game = record::RecordGame(through, options, out);
  EXPECT_TRUE(game.written);
  played.status = game.status;
  played.recording = ReadBackAndClose(out);
  played.output = machine.console().output;
  played.screen = ScreenOf(machine);
  return played;
}

Played Record(const MachineSetup& setup) {
  host::HeadlessMachine machine;
  setup.Apply(machine);
  return PlayRecorded(machine, machine, setup.pace);
}

// The same game without a recorder.
Played PlayPlain(const MachineSetup& setup) {
  host::HeadlessMachine machine;
  setup.Apply(machine);
  Platform platform(machine, Unpaced());
  Played played;
  played.status = RunUntilEnd(platform, [&] { RunGame(platform); });
  played.output = machine.console().output;
  played.screen = ScreenOf(machine);
  return played;
}

Recording Parse(const std::string& text) {
  std::variant<Recording, record::ParseError> parsed = record::ParseRecording(text);
  if (const auto* error = std::get_if<record::ParseError>(&parsed)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->what << "\n" << text;
    return {};
  }
  return std::get<Recording>(parsed);
}

struct Replayed {
  Verdict verdict;
  record::ReplayOutcome outcome;
};

// Replays on a fresh headless machine with the game's picture file.
Replayed Replay(const std::string& text, const std::string& picture = Picture()) {
  const Recording recording = Parse(text);
  host::HeadlessMachine machine;
  machine.files().Add("quoda", picture);
  Replayed replayed;
  replayed.outcome = record::ReplayGame(recording, machine, Unpaced(), nullptr, true);
  replayed.verdict = record::Judge(recording, replayed.outcome, "game.rec");
  return replayed;
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// ---- Recording and replaying ----

struct ScriptedCase {
  const char* name;
  std::string input;
  bool output_redirected;
};

const ScriptedCase kScripted[] = {
    {"a hit, output redirected", kOneHit, true},
    {"a hit, output on the screen", kOneHit, false},
    {"a whole game to game over", kWholeGame, true},
    {"Escape at the title", "x\x1b", true},
    {"the input ends at the title", "xy", false},
    {"Escape in play", Keys("s", 300, '6') + "\x1b", true},
};

TEST(Recording, AScriptedGameReplaysToTheSameScreenAndOutput) {
  for (const ScriptedCase& c : kScripted) {
    SCOPED_TRACE(c.name);
    const MachineSetup setup{c.input, c.output_redirected};
    const Played recorded = Record(setup);
    const Played plain = PlayPlain(setup);
    // Watching changes nothing.
    EXPECT_EQ(recorded.status, plain.status);
    EXPECT_EQ(recorded.output, plain.output);
    EXPECT_EQ(recorded.screen, plain.screen);

    const Recording recording = Parse(recorded.recording);
    ASSERT_TRUE(recording.closing);
    record::Fingerprint output;
    output.Add(plain.output);
    EXPECT_EQ(recording.closing->output, output.value());
    EXPECT_EQ(recording.closing->screen, plain.screen);
    EXPECT_EQ(recording.closing->status, plain.status);
    EXPECT_TRUE(recording.header.input_redirected);
    EXPECT_EQ(recording.header.output_redirected, c.output_redirected);

    const Replayed replayed = Replay(recorded.recording);
    EXPECT_EQ(replayed.verdict.status, record::kMatchStatus) << replayed.verdict.line;
    EXPECT_EQ(replayed.outcome.found.screen, plain.screen);
    EXPECT_EQ(replayed.outcome.found.output, output.value());
    EXPECT_EQ(replayed.outcome.pending, nullptr);
  }
}

// A whole game with no shot: both towers fall, the game-over text is
// written, the keys after it are ignored until the Escape.
TEST(Recording, AWholeGameEndsInGameOverAndOnlyEscapeLeaves) {
  const Played played = Record({kWholeGame, true});
  EXPECT_EQ(played.status, 0);
  const size_t game_over = played.output.find("G A M E  O V E R");
  ASSERT_NE(game_over, std::string::npos);
  EXPECT_EQ(played.output.find("SCORE:", game_over), std::string::npos) << "nothing is printed after it";
  EXPECT_NE(WithoutTimes(played.recording)
                .find("\ngameover key 5 x295\ngameover key space\ngameover key 8\ngameover key s\n"
                      "gameover key escape\nclosing status 0 score 0 passes 26305 "),
            std::string::npos)
      << played.recording;
}

TEST(Recording, TwoRecordingsOfOneGameAreTheSame) {
  const MachineSetup setup{kOneHit, true};
  EXPECT_EQ(Record(setup).recording, Record(setup).recording);
}

TEST(Recording, TheFileTellsWhatHappenedLineByLine) {
  // At the live pace on the virtual clock: pass N comes (N - 1) / 1750 s
  // into play, or up to a burst of the pacer after.
  const std::string text = Record({.input = kOneHit, .pace = 1750}).recording;
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 13u) << text;
  EXPECT_EQ(lines[0], "vorquoda recording 2");
  EXPECT_EQ(lines[1], "program vorquoda " VQ_VERSION);
  EXPECT_EQ(lines[2], "input redirected");
  EXPECT_EQ(lines[3], "output redirected");
  EXPECT_EQ(lines[4], "pace 1750");
  EXPECT_TRUE(lines[5].starts_with("picture bytes " + std::to_string(Picture().size()) + " fingerprint "));
  EXPECT_EQ(lines[6], "title key s at 0");
  EXPECT_EQ(lines[7], "pass 1 key 2 x19 at 0");
  EXPECT_EQ(lines[8], "pass 20 key 4 x15 at 16");
  EXPECT_EQ(lines[9], "pass 35 key 5 x500 at 33");
  EXPECT_EQ(lines[10], "pass 535 key space at 316");
  // The hit's burst sounds for almost two seconds before the next poll.
  EXPECT_EQ(lines[11], "pass 536 end input at 2275");
  EXPECT_EQ(lines[12].substr(0, 59), "closing status 0 score 50 passes 536 tones 41 time 2275 scr");
  // The run of one key is cut into lines of at most a thousand polls.
  const std::string whole = Record({kWholeGame, true}).recording;
  EXPECT_NE(whole.find("\npass 1 key 5 x1000 at 0\npass 1001 key 5 x1000 at 0\n"), std::string::npos);
  EXPECT_NE(WithoutTimes(whole).find("\ngameover key escape\nclosing status 0 score 0 passes "), std::string::npos)
      << whole;
}

TEST(Recording, KeysFromTheKeyboardAreRecordedAtThePassThatTookThem) {
  // Keys waiting before a burst are taken by the first pass after it.
  const MachineSetup setup{"", true, [](host::HeadlessMachine& m) {
                             m.keyboard().Type("s");
                             m.keyboard().Press({0, 0x48});  // up, an extended key
                             m.keyboard().Type("8\x1b");
                           }};
  const std::string text = Record(setup).recording;
  EXPECT_NE(text.find("input console\n"), std::string::npos);
  EXPECT_NE(WithoutTimes(text).find("\ntitle key s\npass 1 key scan:72\npass 2 key 8\npass 3 key escape\nclosing status 0 "),
            std::string::npos)
      << text;
  EXPECT_EQ(Replay(text).verdict.status, record::kMatchStatus);
}

// ---- Ends that come from outside the game ----

// A machine asked to end once its virtual clock reaches `at`.
class EndingMachine : public host::HeadlessMachine {
 public:
  explicit EndingMachine(host::Time at) : at_(at) {}
  bool EndRequested() const override {
    return const_cast<EndingMachine*>(this)->clock().Now() >= at_ || HeadlessMachine::EndRequested();
  }

 private:
  host::Time at_;
};

struct QuitCase {
  const char* name;
  std::string keys;  // typed at the start; none: the title waits
  double seconds;    // when the end request comes, on the virtual clock
  const char* event; // how the recording tells the end
};

TEST(Recording, AnEndRequestIsRecordedWhereTheGameNoticedIt) {
  const QuitCase cases[] = {
      {"at the title", "", 1, "\ntitle end quit\n"},
      {"in play", "s", 2, " end quit\n"},
      // The first tower is struck some 13 s into play; its burst and
      // collapse sound for seconds.
      {"in a tower strike's tones", "s", 16, "\ntone "},
      {"in the game-over wait", "s", 80, "\ngameover end quit\n"},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EndingMachine machine(std::chrono::duration_cast<host::Time>(std::chrono::duration<double>(c.seconds)));
    MachineSetup{"", true}.Apply(machine);
    machine.keyboard().Type(c.keys);
    PlatformOptions paced;  // the live pace, on the virtual clock
    const Played played = [&] {
      std::FILE* out = std::tmpfile();
      Played p;
      record::RecordGame(machine, paced, out);
      p.recording = ReadBackAndClose(out);
      return p;
    }();
    EXPECT_NE(WithoutTimes(played.recording).find(c.event), std::string::npos) << played.recording;
    const Replayed replayed = Replay(played.recording);
    EXPECT_EQ(replayed.verdict.status, record::kMatchStatus) << replayed.verdict.line << "\n" << played.recording;
  }
}

// The console of a machine whose redirected input is a pipe that stays
// open: once its bytes are used up the wait for the next one lasts until an
// end request wakes it, as SIGTERM or SIGHUP does.
class WokenInput : public record::FingerprintedConsole {
 public:
  explicit WokenInput(host::HeadlessMachine& machine) : FingerprintedConsole(machine.console()), machine_(machine) {}
  std::optional<uint8_t> ReadInputByte() override {
    const std::optional<uint8_t> byte = FingerprintedConsole::ReadInputByte();
    if (!byte) machine_.RequestEnd();
    return byte;
  }

 private:
  host::HeadlessMachine& machine_;
};

TEST(Recording, AnEndRequestThatWakesTheWaitForInputIsAQuitAndTheEndOfTheInputIsNot) {
  const struct {
    const char* name;
    std::string input;
    const char* event;
    uint64_t passes;
  } cases[] = {
      {"at the title", "", "\ntitle end quit\nclosing ", 0},
      // The poll of pass 301 waits: the request came after 300 passes.
      {"in play", Keys("s", 300, '5'), "\npass 300 end quit\nclosing ", 300},
      {"on the first pass", "s", "\npass 0 end quit\nclosing ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::HeadlessMachine machine;
    MachineSetup{c.input, true}.Apply(machine);
    machine.console().input_redirected = true;
    WokenInput woken(machine);
    record::MachineOverlay piped(machine);
    piped.console_ = &woken;
    const Played played = PlayRecorded(machine, piped);
    EXPECT_EQ(played.status, 0);
    EXPECT_NE(WithoutTimes(played.recording).find(c.event), std::string::npos) << played.recording;
    const Recording recording = Parse(played.recording);
    ASSERT_TRUE(recording.closing);
    EXPECT_EQ(recording.closing->passes, c.passes);
    // The replay ends where the game did, on the same picture.
    const Replayed replayed = Replay(played.recording);
    EXPECT_EQ(replayed.verdict.status, record::kMatchStatus) << replayed.verdict.line << "\n" << played.recording;
    EXPECT_EQ(replayed.outcome.found.screen, played.screen);
  }
  // The same input from a file, which ends: the end of the input.
  const std::string ended = Record({Keys("s", 300, '5'), true}).recording;
  EXPECT_NE(WithoutTimes(ended).find("\npass 301 end input\nclosing "), std::string::npos) << ended;
}

// ---- Replays that differ ----

TEST(Recording, AChangedRecordingIsReportedAtItsFirstDifference) {
  const std::string text = Record({kOneHit, true}).recording;
  struct Change {
    const char* from;
    const char* to;
    const char* report;
  } changes[] = {
      // No shot: no burst, no score.
      {"pass 535 key space", "pass 535 key 5", "tone requests: expected 41, found "},
      // The input ends one pass later.
      {"pass 536 end input", "pass 537 end input", "passes: expected 536, found 537"},
      // The sight stops a step short, and the shot misses.
      {"pass 20 key 4 x15", "pass 20 key 4 x14", "differs from the recording: "},
      {"score 50", "score 100", "score: expected 100, found 50"},
      {"status 0", "status 255", "status: expected 255, found 0"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.to);
    const Verdict verdict = Replay(Replaced(text, c.from, c.to)).verdict;
    EXPECT_EQ(verdict.status, record::kDiffersStatus);
    EXPECT_NE(verdict.line.find(c.report), std::string::npos) << verdict.line;
  }
}

TEST(Recording, EventsTheGameNeverReachedAreADifference) {
  // Keys recorded for a game-over wait the game never came to.
  const std::string text = Record({"s\x1b", true}).recording;
  const std::string changed = Replaced(text, "pass 1 key escape at 0", "pass 1 key 5 at 0\ngameover key x at 0");
  const Verdict verdict = Replay(changed).verdict;
  EXPECT_EQ(verdict.status, record::kDiffersStatus);
  EXPECT_NE(verdict.line.find("differs from the recording"), std::string::npos) << verdict.line;
}

// ---- A recording cut short ----

TEST(Recording, ARecordingCutShortReplaysUpToItsEnd) {
  const std::string text = Record({kWholeGame, true}).recording;
  const std::vector<std::string> lines = Lines(text);
  // Header, "title key s" and the first three thousand passes; then the
  // same cut in the middle of the next line, as a kill can leave it.
  std::string cut;
  for (int i = 0; i < 10; ++i) cut += lines[i] + "\n";
  for (const std::string& prefix : {cut, cut + lines[10].substr(0, 7)}) {
    const Replayed replayed = Replay(prefix);
    EXPECT_EQ(replayed.verdict.status, record::kMatchStatus) << replayed.verdict.line;
    EXPECT_NE(replayed.verdict.line.find("cut short"), std::string::npos);
    // It ends at the first poll after its last event, as the game does whose
    // input ends there.
    const Played live = PlayPlain({Keys("s", 3000, '5'), true});
    EXPECT_EQ(replayed.outcome.found.passes, 3001u);
    EXPECT_EQ(replayed.outcome.found.screen, live.screen);
  }
}

// ---- Failures ----

TEST(Recording, AFailureIsComparedByItsMessageAndWithinAVersionByItsPlace) {
  // A picture file that ends before its end mark.
  const std::string failing = Picture().substr(0, 4096);
  const MachineSetup setup{"s", true, [&](host::HeadlessMachine& m) { m.files().Add("quoda", failing); }};
  const std::string text = Record(setup).recording;
  const Recording recording = Parse(text);
  ASSERT_TRUE(recording.closing && recording.closing->failure);
  EXPECT_EQ(recording.closing->failure->message, "Input past end of file");
  EXPECT_EQ(recording.closing->status, 255);
  EXPECT_EQ(recording.header.picture_bytes, 4096u);
  const std::string location = recording.closing->failure->location;
  const std::string moved = Replaced(text, location, "0000:0000");
  const std::string other_version = Replaced(moved, "program vorquoda " VQ_VERSION, "program vorquoda 0.1");
  EXPECT_EQ(Replay(text, failing).verdict.status, record::kMatchStatus) << Replay(text, failing).verdict.line;
  EXPECT_EQ(Replay(other_version, failing).verdict.status, record::kMatchStatus);
  const Verdict verdict = Replay(moved, failing).verdict;
  EXPECT_EQ(verdict.status, record::kDiffersStatus);
  EXPECT_NE(verdict.line.find("failure location: expected 0000:0000, found " + location), std::string::npos)
      << verdict.line;
}

// ---- Bad files ----

struct BadFileCase {
  const char* name;
  std::function<std::string(const std::string&)> edit;  // of a good recording
  const char* message;                                  // the line, after the file's name
};

TEST(Recording, ABadFileIsRefusedWithItsLineAndWhatIsWrong) {
  const std::string good = Record({.input = kOneHit, .pace = 1750}).recording;
  // The same game as version 1 wrote it: no pace, no times.
  const std::string first_version =
      Replaced(Replaced(WithoutTimes(good), "recording 2", "recording 1"), "pace 1750\n", "");
  const auto replace = [](const char* from, const char* to) {
    return [=](const std::string& text) { return Replaced(text, from, to); };
  };
  const auto in_first_version = [&](const char* from, const char* to) {
    return [=](const std::string&) { return Replaced(first_version, from, to); };
  };
  const BadFileCase cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, ":1: not a recording"},
      {"another kind of file", [](const std::string&) { return std::string("\x89PNG\r\n"); }, ":1: not a recording"},
      {"newer version", replace("recording 2", "recording 3"),
       ":1: format version 3 is newer than this program reads (2)"},
      {"header cut", [](const std::string& t) { return t.substr(0, t.find("output")); },
       ":3: the header ends early"},
      {"stream", replace("output redirected", "output elsewhere"), ":4: wants 'output console' or"},
      {"no pace", replace("pace 1750\n", ""), ":5: wants 'pace N' (passes per second, 0 unpaced)"},
      {"pace too fast", replace("pace 1750", "pace 1000001"), ":5: pace 1000001 is above the fastest, 1000000"},
      {"picture", replace("picture bytes", "picture size"), ":6: the picture line wants 'bytes' next"},
      {"not an event", replace("title key s", "tilte key s"), ":7: 'tilte' is not an event"},
      {"not a key", replace("pass 535 key space", "pass 535 key spacebar"), ":11: 'spacebar' is not a key"},
      {"not a number", replace("pass 20 key 4", "pass 2O key 4"), ":9: pass '2O' is not a whole number"},
      {"out of order", replace("pass 535 key space", "pass 100 key space"),
       ":11: out of order: pass 100 after pass 534"},
      {"above 2^32", replace("pass 535 key space", "pass 4294967297 key space"), ":11: pass 4294967297 is above 2^32"},
      {"a huge number", replace("pass 535 key space", "pass 99999999999999999999999 key space"),
       ":11: pass 99999999999999999999999 is above 2^32"},
      {"repeat", replace("x500", "y500"), ":10: 'y500' is not a repeat (xN)"},
      {"long repeat", replace("x500", "x1001"), ":10: a repeat above 1000"},
      {"title after play", replace("pass 535 key space", "title key space"),
       ":11: out of order: a title event after the play began"},
      {"after the end", replace("pass 536 end input at 2275", "pass 536 end input at 2275\npass 537 key 5 at 2276"),
       ":13: an event after the end"},
      {"no closing record", [](const std::string& t) { return t.substr(0, t.find("closing")); },
       ": no closing record"},
      {"closing malformed", replace(" tones ", " tunes "), ":13: the closing record wants 'tones' next"},
      {"closing without its time", replace(" time 2275", ""), ":13: the closing record wants 'time' next"},
      {"fingerprint", replace(" screen ", " screen 12"), ":13: screen fingerprint '12"},
      {"a line after the closing record", [](const std::string& t) { return t + "pass 600 key 5 at 3000\n"; },
       ":14: a line after the closing record"},
      // The times.
      {"no time", replace("pass 535 key space at 316", "pass 535 key space"),
       ":11: the event wants its time ('at MS') last"},
      {"a time that is no number", replace("at 316", "at 3l6"), ":11: time '3l6' is not a whole number"},
      {"a time that goes back", replace("at 316", "at 14"), ":11: out of order: time 14 after time 33"},
      {"a whole time shorter than play", replace(" time 2275", " time 2000"),
       ":13: out of order: time 2000 after time 2275"},
      {"a pause of nothing", replace("pass 535 key", "pass 535 pause 0 at 15\npass 535 key"), ":11: a pause of 0 ms"},
      {"a stall at the title", replace("title key s at 0", "title stall 300 at 0\ntitle key s at 0"),
       ":7: an event wants 'key K', 'key K xN', 'end input|quit', 'pause D', 'stall D' or nothing after its place"},
      {"a time for the title", replace("title key s at 0", "title at 0"), ":7: an event wants "},
      {"a pause after its poll", replace("pass 535 key space at 316", "pass 535 key space at 316\npass 535 pause 9 at 316"),
       ":12: out of order: pass 535 after pass 535"},
      // Version 1 has none of them.
      {"a time in version 1", in_first_version("pass 535 key space", "pass 535 key space at 316"),
       ":10: an event wants 'key K', 'key K xN' or 'end input|quit' after its place"},
      {"a pace in version 1", in_first_version("output redirected\n", "output redirected\npace 1750\n"),
       ":5: wants 'picture bytes N fingerprint F'"},
      {"a closing time in version 1", in_first_version(" tones 41 ", " tones 41 time 2275 "),
       ":12: the closing record wants 'screen' next"},
      {"another picture",
       [](std::string t) {
         char& digit = t[t.find("fingerprint ") + 12];
         digit = digit == '0' ? '1' : '0';
         return t;
       },
       ":6: made with a picture file of 50630 bytes with fingerprint "},
  };
  const std::string dir = MakeTempDir();
  host::MemoryFileSystem files;
  files.Add("quoda", Picture());
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/bad.rec";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.edit(good);
    std::variant<Recording, Verdict> loaded = record::LoadRecording(path, files, true);
    ASSERT_TRUE(std::holds_alternative<Verdict>(loaded));
    const Verdict& verdict = std::get<Verdict>(loaded);
    EXPECT_EQ(verdict.status, record::kBadFileStatus);
    EXPECT_EQ(verdict.line.find(path + c.message), 0u) << verdict.line;
    EXPECT_EQ(verdict.line.find('\n'), std::string::npos);
  }
  // Comments, blank lines and CR LF line ends are read as a person may leave them.
  const std::string path = dir + "/annotated.rec";
  std::string annotated =
      Replaced(good, "pass 535 key space at 316\n", "# here it fires\n\n   \npass 535 key space at 316\r\n");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << annotated;
  EXPECT_TRUE(std::holds_alternative<Recording>(record::LoadRecording(path, files, true)));
  // A recording of version 1 is read as it always was.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << first_version;
  const std::variant<Recording, Verdict> first = record::LoadRecording(path, files, true);
  ASSERT_TRUE(std::holds_alternative<Recording>(first)) << std::get<Verdict>(first).line;
  EXPECT_EQ(std::get<Recording>(first).header.version, 1u);
  EXPECT_FALSE(std::get<Recording>(first).header.pace);
  // Without the picture file the line says so, rather than comparing nothing.
  const std::string good_path = dir + "/good.rec";
  std::ofstream(good_path, std::ios::binary | std::ios::trunc) << good;
  host::MemoryFileSystem no_files;
  const Verdict no_picture = record::VerifyRecording(good_path, no_files);
  EXPECT_EQ(no_picture.status, record::kBadFileStatus);
  EXPECT_NE(no_picture.line.find(":6: made with a picture file of 50630 bytes with fingerprint "),
            std::string::npos) << no_picture.line;
  EXPECT_NE(no_picture.line.find("there is no 'quoda' to read here"), std::string::npos) << no_picture.line;
  const Verdict missing = record::VerifyRecording(dir + "/none.rec", files);
  EXPECT_EQ(missing.status, record::kBadFileStatus);
  EXPECT_EQ(missing.line, dir + "/none.rec: No such file or directory");
}

// The picture line stands for the whole picture file: one longer or shorter
// is another picture, even where its first bytes are the same, and what the
// game leaves unread after its end mark counts too.
TEST(Recording, ThePictureLinePinsTheWholePictureFile) {
  const std::string cut = Picture().substr(0, 4096);
  const std::string annotated = Picture() + "\r\n" + std::string(3000, '#') + "\r\n";
  const std::string dir = MakeTempDir();
  const auto recorded_with = [&](const std::string& picture) {
    const std::string path = dir + "/game.rec";
    const MachineSetup setup{"s\x1b", true, [&](host::HeadlessMachine& m) { m.files().Add("quoda", picture); }};
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Record(setup).recording;
    return path;
  };
  const auto fingerprint = [](const std::string& bytes) {
    record::Fingerprint f;
    f.Add(bytes);
    return record::HexOf(f.value());
  };
  const struct {
    const char* name;
    const std::string& made_with;
    const std::string& here;
    std::string what;  // after "but 'quoda' here "; empty: it matches
  } cases[] = {
      {"a cut picture beside the whole one", cut, Picture(), "has more than 4096 bytes"},
      {"the whole picture beside a cut one", Picture(), cut, "has 4096 bytes"},
      {"text after the end mark", annotated, annotated, ""},
      {"text after the end mark, beside the picture without it", annotated, Picture(),
       "has " + std::to_string(Picture().size()) + " bytes"},
      {"the same length, other bytes", Picture(), Replaced(Picture(), "\r\n666", "\r\n777"),
       "has fingerprint " + fingerprint(Replaced(Picture(), "\r\n666", "\r\n777"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = recorded_with(c.made_with);
    host::MemoryFileSystem files;
    files.Add("quoda", c.here);
    std::variant<Recording, Verdict> loaded = record::LoadRecording(path, files, true);
    if (c.what.empty()) {
      EXPECT_TRUE(std::holds_alternative<Recording>(loaded)) << std::get<Verdict>(loaded).line;
      continue;
    }
    const Verdict* verdict = std::get_if<Verdict>(&loaded);
    if (!verdict) {
      ADD_FAILURE() << "taken for the picture it was made with";
      continue;
    }
    EXPECT_EQ(verdict->status, record::kBadFileStatus);
    EXPECT_EQ(verdict->line, path + ":6: made with a picture file of " + std::to_string(c.made_with.size()) +
                                " bytes with fingerprint " + fingerprint(c.made_with) + ", but 'quoda' here " +
                                c.what + ": another picture file");
  }
}

// Whatever bytes a recording or its name holds, its verdict shows them
// escaped: none of them can paint over the line at the terminal.
TEST(Recording, EveryByteOfTheFileAndItsNameIsShownEscaped) {
  const std::string good = Record({kOneHit, true}).recording;
  const std::string dir = MakeTempDir();
  const struct {
    const char* name;
    std::string file_name;
    std::string text;
    const char* shown;  // in the verdict's line
  } cases[] = {
      {"a key that paints", "game.rec",
       Replaced(good, "pass 535 key space", "pass 535 key \x1b[2K\rgame.rec:matches"),
       ":11: '\\x1b[2K\\x0dgame.rec:matches' is not a key"},
      {"a score that paints", "game.rec", Replaced(good, "score 50", "score 5\x1b[1A\x9b" "0"),
       "score: expected 5\\x1b[1A\\x9b0, found 50"},
      {"a failure that paints", "game.rec", good.substr(0, good.size() - 1) + " failure 0000:0000 \x07\x1b]0;t\x07\n",
       "failure: expected '\\x07\\x1b]0;t\\x07', found none"},
      {"a name that paints", "\x1b[31mred\r.rec", good, "\\x1b[31mred\\x0d.rec: matches the recording"},
      {"a name in UTF-8", "M\xc3\xa4rz.rec", Replaced(good, "recording 2", "recording 9"),
       "M\\xc3\\xa4rz.rec:1: format version 9"},
  };
  host::MemoryFileSystem files;
  files.Add("quoda", Picture());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.file_name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    const Verdict verdict = record::VerifyRecording(path, files);
    EXPECT_NE(verdict.line.find(c.shown), std::string::npos) << verdict.line;
    for (const char byte : verdict.line) EXPECT_TRUE(byte >= ' ' && byte <= '~') << verdict.line;
  }
}

TEST(Recording, KeyWordsReadBackAsTheKeysTheyName) {
  for (int code = 0; code < 256; ++code) {
    for (const KeyString key : {KeyString::Character(static_cast<uint8_t>(code)),
                                KeyString::Extended(static_cast<uint8_t>(code))}) {
      const std::string word = record::KeyWord(key);
      EXPECT_EQ(word.find_first_of(" \t\r\n"), std::string::npos) << word;
      EXPECT_EQ(record::ParseKeyWord(word), key) << word;
    }
  }
  for (const char* bad : {"", "code:256", "scan:", "code:-1", "Space", "ab", "\x7f", "code:1x"})
    EXPECT_FALSE(record::ParseKeyWord(bad)) << bad;
}

}  // namespace
}  // namespace vq::testing
