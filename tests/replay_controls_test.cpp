// The replay steered by keys, on the headless machine standing for the
// window: the keys' meaning, the jumps' pictures against games stopped at
// the same pass, the verdict after jumps, the speeds on the virtual clock
// and the sound that plays only at the pace.
#include "record/replay_controls.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/pc/pc_timer.h"
#include "test_support.h"

namespace vq::record {
namespace {

using namespace std::chrono_literals;
using testing::ReadWholeFile;
using Step = ReplayControls::Step;
using Next = ReplayControls::Next;

// A recorded game of demos/ with its picture file.
struct Demo {
  explicit Demo(const std::string& name) {
    const std::string dir = VQ_SOURCE_DIR "/demos/" + name;
    std::variant<Recording, Verdict> read = ReadRecording(dir + "/game.rec");
    EXPECT_TRUE(std::holds_alternative<Recording>(read)) << name;
    if (auto* r = std::get_if<Recording>(&read)) recording = std::move(*r);
    picture = ReadWholeFile(dir + "/quoda");
  }
  Recording recording;
  std::string picture;
};

const Demo& WholeGame() {
  static const Demo demo("whole-game");
  return demo;
}

uint64_t ScreenOf(const host::HeadlessDisplay& display) {
  Fingerprint f;
  f.Add(std::span(display.pixels()));
  return f.value();
}

// The recording's game stopped at the poll of pass `pass`, before that
// poll's key: its keys up to the pass before, and an end request then.
Recording StoppedAt(const Recording& whole, uint64_t pass) {
  Recording cut = whole;
  cut.events.clear();
  cut.closing.reset();
  for (Event event : whole.events) {
    if (event.only_times()) continue;
    if (event.at.kind == PlayPoint::Kind::Pass) {
      if (event.at.count >= pass) break;
      event.repeat = std::min(event.repeat, pass - event.at.count);
    } else if (event.at.kind != PlayPoint::Kind::Title) {
      break;
    }
    cut.events.push_back(event);
  }
  Event end;
  end.at = {PlayPoint::Kind::Pass, pass - 1};
  end.what = Event::What::EndRequest;
  cut.events.push_back(end);
  return cut;
}

// The screen as a game stopped at `pass` leaves it: what --dump-screen
// writes of it.
uint64_t ScreenStoppedAt(const Demo& demo, uint64_t pass) {
  host::MemoryFileSystem files;
  files.Add("quoda", demo.picture);
  const ReplayOutcome outcome = ReplayHeadless(StoppedAt(demo.recording, pass), files);
  EXPECT_EQ(outcome.found.passes, pass - 1) << "an end request noticed after the pass before";
  return outcome.found.screen;
}

// A steered replay on the headless machine, keys pressed at times of its
// virtual clock; the picture noted when the window's line first says the
// replay is paused at a pass (which a held replay says at once).
struct SteeredRun {
  SteeredRun(const Demo& demo, std::vector<std::pair<host::Time, std::string>> keys, uint64_t from = 0) {
    machine.files().Add("quoda", demo.picture);
    for (const auto& [when, typed] : keys) {
      for (const char c : typed) {
        // '^' stands for Home.
        if (c == '^') machine.keyboard().PressAt(when, host::PcKey{0, 71});
        else machine.keyboard().PressAt(when, host::PcKey{static_cast<uint8_t>(c), 0});
      }
    }
    PlatformOptions options;
    SteeringOptions steering{.from = from, .show = [&](const std::string& line) {
                               lines.push_back(line);
                               static const std::regex held(R"(^paused · pass ([\d,]+) of)");
                               std::smatch m;
                               if (!std::regex_search(line, m, held)) return;
                               const std::string digits = std::regex_replace(m[1].str(), std::regex(","), "");
                               held_screens.emplace(std::stoull(digits), ScreenOf(machine.display()));
                             }};
    outcome = ReplaySteered(demo.recording, machine, options, false, steering);
    end_time = machine.clock().Now();
  }
  host::HeadlessMachine machine;
  ReplayOutcome outcome;
  host::Time end_time{};
  std::vector<std::string> lines;
  std::map<uint64_t, uint64_t> held_screens;
};

// ---- The keys and the controls ----

TEST(ReplayControls, KeysPlayersGuess) {
  const struct {
    host::PcKey key;
    std::optional<ReplayKeyPress> press;
  } cases[] = {
      {{' ', 57}, ReplayKeyPress{ReplayKey::PauseResume}},  {{'p', 25}, ReplayKeyPress{ReplayKey::PauseResume}},
      {{'.', 52}, ReplayKeyPress{ReplayKey::Step}},         {{0, 77}, ReplayKeyPress{ReplayKey::Step}},
      {{0xE0, 77}, ReplayKeyPress{ReplayKey::Step}},        {{',', 51}, ReplayKeyPress{ReplayKey::StepBack}},
      {{0, 75}, ReplayKeyPress{ReplayKey::StepBack}},       {{'+', 78}, ReplayKeyPress{ReplayKey::Faster}},
      {{']', 27}, ReplayKeyPress{ReplayKey::Faster}},       {{'=', 13}, ReplayKeyPress{ReplayKey::Faster}},
      {{'-', 12}, ReplayKeyPress{ReplayKey::Slower}},       {{'[', 26}, ReplayKeyPress{ReplayKey::Slower}},
      {{'N', 49}, ReplayKeyPress{ReplayKey::NextHit}},      {{'t', 20}, ReplayKeyPress{ReplayKey::NextStrike}},
      {{0, 71}, ReplayKeyPress{ReplayKey::Start}},          {{'7', 71}, ReplayKeyPress{ReplayKey::Digit, 7}},
      {{'0', 11}, ReplayKeyPress{ReplayKey::Digit, 0}},     {{13, 28}, ReplayKeyPress{ReplayKey::GoToTyped}},
      {{8, 14}, ReplayKeyPress{ReplayKey::EraseDigit}},     {{27, 1}, ReplayKeyPress{ReplayKey::End}},
      {{'x', 45}, std::nullopt},                            {{0, 72}, std::nullopt},  // up: the sight's
      {{0, 59}, std::nullopt},                                                       // F1
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplayKeyOf(c.key), c.press) << int(c.key.character) << "/" << int(c.key.scan);
}

// Keys pressed at a pass, then what the polls that follow do.
TEST(ReplayControls, KeysSteerThePollsThatFollow) {
  ReplayMap map;
  map.passes = 28201;
  map.hits = {100, 300};
  map.strikes = {500, 900};
  const struct {
    const char* name;
    std::string keys;  // as ReplayKeyOf reads them; '^' Home, '<' back
    uint64_t at;
    std::vector<Next> polls;
  } cases[] = {
      {"nothing", "", 10, {{Step::Go}, {Step::Go}}},
      {"pause holds every poll", " ", 10, {{Step::Hold}, {Step::Hold}}},
      {"pause twice goes on", "  ", 10, {{Step::Go}}},
      {"a step while playing pauses", ".", 10, {{Step::Hold}}},
      {"a step while paused lets one poll go", " .", 10, {{Step::Go}, {Step::Hold}}},
      {"a step back pauses a pass earlier", "<", 10, {{Step::Jump, 9}, {Step::Hold}}},
      {"no step back before pass 1", "<", 1, {{Step::Hold}}},
      {"the next hit", "n", 10, {{Step::Jump, 100}, {Step::Go}}},
      {"the hit after the one reached", "n", 100, {{Step::Jump, 300}}},
      {"no hit left", "n", 300, {{Step::Go}}},
      {"the next strike", "t", 500, {{Step::Jump, 900}}},
      {"home", "^", 5000, {{Step::Jump, 0}}},
      {"a pass number", "1234\r", 10, {{Step::Jump, 1234}}},
      {"a digit erased", "12\b3\r", 10, {{Step::Jump, 13}}},
      {"beyond the end", "99999999999999\r", 10, {{Step::Jump, 28201}}},
      {"a number left for another key", "12 \r", 10, {{Step::Hold}}},
      {"escape ends, paused or not", " \x1b", 10, {{Step::End}}},
      {"a jump while paused stays paused", " n", 10, {{Step::Jump, 100}, {Step::Hold}}},
      {"keys in a row go on from the jump asked for", "nnt<<", 10, {{Step::Jump, 498}}},
  };
  for (const auto& c : cases) {
    ReplayControls controls(map);
    for (const char k : c.keys) {
      const host::PcKey key = k == '^' ? host::PcKey{0, 71} : k == '<' ? host::PcKey{0, 75}
                                                            : host::PcKey{static_cast<uint8_t>(k), 0};
      controls.Take(*ReplayKeyOf(key), c.at);
    }
    for (size_t i = 0; i < c.polls.size(); ++i) {
      const Next next = controls.AtPass();
      EXPECT_EQ(next.step, c.polls[i].step) << c.name << ", poll " << i;
      EXPECT_EQ(next.target, c.polls[i].target) << c.name << ", poll " << i;
    }
  }
}

// A pass may hold tone requests (a burst holds many): the pause holds at
// them too, and a step goes on from there, or from the poll, to the next
// poll, whatever tones the pass has.
TEST(ReplayControls, AStepGoesOnToTheNextPollWhereverItWasTaken) {
  ReplayMap map;
  map.passes = 100;
  const struct {
    const char* name;
    std::string points;  // P a poll, T a tone request, . the step key
    std::string expected;  // G go, H hold, for each point
  } cases[] = {
      {"from a poll, through the tones of its pass", ".PTTTP", "GGGGH"},
      {"from a tone, through the rest of its pass", "T.TTPTP", "HGGHHH"},
      {"a step asked during another, the pass after", "P.PT.TPP", "HGGGGH"},
      {"two steps at once, the rest of the pass and one more", "T..TPTPP", "HGGGHH"},
  };
  for (const auto& c : cases) {
    ReplayControls controls(map);
    controls.Take({ReplayKey::PauseResume}, 10);
    std::string found;
    for (const char point : c.points) {
      if (point == '.') {
        controls.Take({ReplayKey::Step}, 10);
        continue;
      }
      const Next next = point == 'P' ? controls.AtPass() : controls.InPass();
      found += next.step == Step::Go ? 'G' : next.step == Step::Hold ? 'H' : '?';
    }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST(ReplayControls, SpeedsStepFromAQuarterToSixteenAndSoundOnlyAtThePace) {
  ReplayMap map;
  map.passes = 28201;
  map.end = 72900ms;
  ReplayControls controls(map);
  const struct {
    char key;
    int quarters;
    bool audible;
    const char* line;  // at pass 12,345
  } steps[] = {
      {'+', 8, false, "x2 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'+', 16, false, "x4 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'+', 32, false, "x8 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'+', 64, false, "x16 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'+', 64, false, "x16 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 32, false, "x8 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 16, false, "x4 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 8, false, "x2 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 4, true, "x1 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {' ', 4, false, "paused · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {' ', 4, true, "x1 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 2, false, "x1/2 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 1, false, "x1/4 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'-', 1, false, "x1/4 · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'4', 1, false, "x1/4 · go to pass 4_ (Enter) · pass 12,345 of 28,201 · 0:31 of 1:12"},
      {'2', 1, false, "x1/4 · go to pass 42_ (Enter) · pass 12,345 of 28,201 · 0:31 of 1:12"},
  };
  for (const auto& s : steps) {
    controls.Take(*ReplayKeyOf({static_cast<uint8_t>(s.key), 0}), 12345);
    EXPECT_EQ(controls.quarters(), s.quarters) << s.line;
    EXPECT_EQ(controls.audible(), s.audible) << s.line;
    EXPECT_EQ(controls.Message(12345, 31500ms), s.line);
  }
}

// ---- The map of the game ----

TEST(ReplayMap, FindsTheHitsAndStrikesOfTheDemos) {
  const struct {
    const char* demo;
    size_t hits, strikes;
  } cases[] = {{"whole-game", 6, 2}, {"many-hits", 40, 2}, {"escape-in-burst", 1, 0}};
  for (const auto& c : cases) {
    const Demo demo(c.demo);
    host::MemoryFileSystem files;
    files.Add("quoda", demo.picture);
    const ReplayMap map = MapReplay(demo.recording, files, 1750);
    EXPECT_EQ(map.passes, demo.recording.closing->passes) << c.demo;
    EXPECT_EQ(map.hits.size(), c.hits) << c.demo;
    EXPECT_EQ(map.strikes.size(), c.strikes) << c.demo;
    EXPECT_TRUE(std::is_sorted(map.hits.begin(), map.hits.end())) << c.demo;
    EXPECT_GE(map.end, map.passes * (host::Time(1s) / 1750)) << c.demo << ": the game's time at the pace";
    // Each hit is the last pass before the score rose: the game stopped at
    // it still shows the score before, the one stopped a pass later the
    // one after.
    if (c.hits == 0) continue;
    const uint64_t hit = map.hits.front();
    EXPECT_NE(ScreenStoppedAt(demo, hit), ScreenStoppedAt(demo, hit + 1)) << c.demo;
  }
}

// ---- Exact seeking ----

// The picture after a jump is the picture of the game stopped there.
TEST(ReplaySteered, TheFromPassShowsThePictureOfTheGameStoppedThere) {
  const Demo& demo = WholeGame();
  host::MemoryFileSystem files;
  files.Add("quoda", demo.picture);
  const ReplayMap map = MapReplay(demo.recording, files, 1750);
  for (const uint64_t pass : {uint64_t{1}, uint64_t{2}, uint64_t{700}, map.hits[0], map.hits[0] + 1, map.hits[3],
                              map.strikes[0], map.strikes[0] + 1, uint64_t{20000}, map.passes}) {
    SteeredRun run(demo, {{0ms, " "}, {1s, "\x1b"}}, pass);
    ASSERT_TRUE(run.held_screens.contains(pass)) << pass << ": " << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.held_screens[pass], ScreenStoppedAt(demo, pass)) << pass;
    EXPECT_TRUE(run.outcome.stopped) << "Escape ends it as a closed window does";
    EXPECT_EQ(run.outcome.found.passes, pass);
  }
}

// Jumps back and forth while paused, each picture that of the game stopped
// there, then played on to the end: the verdict as without jumps.
TEST(ReplaySteered, JumpsBackAndForthThenTheSameEnd) {
  const Demo& demo = WholeGame();
  host::MemoryFileSystem files;
  files.Add("quoda", demo.picture);
  const ReplayMap map = MapReplay(demo.recording, files, 1750);
  SteeredRun run(demo, {{0ms, " 20000\r"},  // paused at pass 1, then to 20,000
                        {1s, "^"},          // back to the start: held at pass 1
                        {2s, "nn"},         // the second hit
                        {3s, "<<"},         // two passes back
                        {4s, "."},          // one pass on
                        {4500ms, ".."},     // two more, through the hit's burst
                        {10s, "t"},         // the first strike
                        {11s, " "}});       // and on to the end
  const std::vector<uint64_t> held = {1,  20000, map.hits[1], map.hits[1] - 2, map.hits[1] - 1, map.hits[1] + 1,
                                      map.strikes[0]};
  for (const uint64_t pass : held) {
    ASSERT_TRUE(run.held_screens.contains(pass)) << pass << ": " << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.held_screens[pass], ScreenStoppedAt(demo, pass)) << pass;
  }
  EXPECT_FALSE(run.outcome.stopped);
  const Verdict steered = Judge(demo.recording, run.outcome, "game.rec");
  const Verdict plain = Judge(demo.recording, ReplayHeadless(demo.recording, files), "game.rec");
  EXPECT_EQ(steered.status, kMatchStatus) << steered.line;
  EXPECT_EQ(steered.line, plain.line);
  EXPECT_EQ(run.lines.back(), "") << "the window's line is cleared at the end";
}

// ---- Speed and sound on the virtual clock ----

TEST(ReplaySteered, SpeedsReachTheEndSoonerOrLaterByTheirFactor) {
  const Demo& demo = WholeGame();
  const SteeredRun normal(demo, {});
  const struct {
    const char* keys;
    double factor;
  } cases[] = {{"++++", 16}, {"+", 2}, {"--", 0.25}};
  for (const auto& c : cases) {
    const SteeredRun run(demo, {{0ms, c.keys}});
    EXPECT_EQ(Judge(demo.recording, run.outcome, "g").status, kMatchStatus) << c.keys;
    // The keys are taken at the first pass, on the title's heels.
    const double ratio = std::chrono::duration<double>(normal.end_time).count() /
                         std::chrono::duration<double>(run.end_time).count();
    EXPECT_NEAR(ratio, c.factor, c.factor * 0.02) << c.keys;
  }
}

TEST(ReplaySteered, SoundsOnlyAtThePace) {
  const Demo& demo = WholeGame();
  const auto tones = [](SteeredRun&& run) -> long {
    return std::count_if(run.machine.speaker().tones.begin(), run.machine.speaker().tones.end(),
                         [](const host::ToneSegment& t) { return t.ticks > 0; });
  };
  const long normal = tones(SteeredRun(demo, {}));
  EXPECT_GT(normal, 1000);
  EXPECT_EQ(tones(SteeredRun(demo, {{0ms, "+"}})), 0);
  EXPECT_EQ(tones(SteeredRun(demo, {{0ms, "-"}})), 0);
  EXPECT_EQ(tones(SteeredRun(demo, {{0ms, "-+"}})), normal) << "back at x1 from the first pass";
}

// Back at the pace, the tone due sounds, and none that is over.
TEST(ReplaySpeaker, BackAtThePaceSoundsTheToneDueNotTheBacklog) {
  host::RecordingSpeaker machine;
  host::VirtualClock game;
  ReplaySpeaker speaker(machine, game);
  const host::Time tick = host::ToneTickTime(1);
  // Four tones queued ahead of the game's clock, as the game queues them.
  for (int i = 0; i < 4; ++i) speaker.Schedule({tick * i, 1, static_cast<uint16_t>(1000 + i)});
  EXPECT_TRUE(machine.tones.empty()) << "silent until audible";
  game.SleepUntil(tick * 5 / 2);  // in the middle of the third
  speaker.SetAudible(true);
  ASSERT_EQ(machine.tones.size(), 2u);
  EXPECT_EQ(machine.tones[0].divisor, 1002);
  EXPECT_EQ(machine.tones[1].divisor, 1003);
  speaker.Schedule({tick * 4, 1, 1004});
  EXPECT_EQ(machine.tones.back().divisor, 1004) << "audible, a tone goes straight on";
  speaker.SetAudible(false);
  EXPECT_EQ(machine.silences, 1) << "a speed other than the pace silences what sounds";
}

}  // namespace
}  // namespace vq::record
