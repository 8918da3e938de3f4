/*
 * Runs the game on a recording's keys instead of a player's and holds the outcome against what the
 * recording says. ReplayGame lays its own keyboard and console over the machine and gives the
 * platform a ReplayScript, which answers polls from the event list and ends the program where game
 * and list part ways. Judge turns the resulting ReplayOutcome into a Verdict; VerifyRecording
 * chains loading, a headless replay and Judge. The outcome's pending event points into the
 * recording, so the recording must outlive it.
 */
#include "record/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "game/game.h"
#include "host/headless/headless_machine.h"
#include "host/terminal_text.h"
#include "platform/program_end.h"
#include "record/machine_overlay.h"

namespace vq::record {
namespace {

const std::string kThisProgram = "vorquoda " VQ_VERSION;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, up to kLargestFile bytes; none, with `problem` said, when
// it cannot be.
std::optional<std::string> ReadRecordingFile(const std::string& path, std::string& problem) {
  // fopen need not set errno when it fails, so it is cleared first; a code left by an earlier call
  // could otherwise be given as the reason.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // Reading stops at most one buffer past the limit, so an endless input cannot fill the memory.
  // With a limit of 16 MiB, a file of just that size is 256 full buffers; the loop goes round once
  // more, reads 0 bytes, and the file is accepted.
  while (text.size() <= kLargestFile) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  // A short read means the end or an error, and ferror tells them apart; without this a half-read
  // file would go on to the parser.
  if (std::ferror(file.get())) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (text.size() > kLargestFile) {
    problem = "larger than any recording (16 MiB)";
    return std::nullopt;
  }
  return text;
}

// The verdict's line as the terminal shows it: the recording's name and
// the words taken from it (a score, a failure's message, a word that is
// wrong) may hold any bytes.
Verdict Say(int status, const std::string& line) { return {status, host::Escaped(line)}; }

Verdict BadFile(const std::string& name, int line, const std::string& what) {
  std::string text = name;
  if (line > 0) text.append(":").append(std::to_string(line));
  return Say(kBadFileStatus, text.append(": ").append(what));
}

Verdict Differs(const std::string& name, std::string_view item, const std::string& expected,
                const std::string& found) {
  return Say(kDiffersStatus,
             name + ": differs from the recording: " + std::string(item) + ": expected " + expected + ", found " + found);
}

Verdict NeverReached(const std::string& name, const Event& event) {
  return Say(kDiffersStatus, name + ": differs from the recording: line " + std::to_string(event.line) + " (" +
                                 EventLine(event) + ") was never reached");
}

// The quotes keep a failure whose message is the word none apart from no failure at all.
std::string FailureText(const std::optional<Failure>& failure) {
  return failure ? "'" + failure->message + "'" : std::string("none");
}

}  // namespace

// ---- The script ----

namespace {

// Whether a line of times at `event` belongs to the poll at `poll` or one
// before it.
bool NoLaterThan(const PlayPoint& event, const PlayPoint& poll) {
  // Different stages are compared by their order alone. Within the main loop the counts decide: a
  // line for pass 120 is no later than poll 120 or 121, but later than poll 119.
  if (StageOf(event.kind) != StageOf(poll.kind)) return StageOf(event.kind) < StageOf(poll.kind);
  return event.kind != PlayPoint::Kind::Pass || event.count <= poll.count;
}

}  // namespace

const Event* ReplayScript::pending() const {
  return next_ < recording_.events.size() ? &recording_.events[next_] : nullptr;
}

std::optional<KeyString> ReplayScript::KeyFor(const PlayPoint& at) {
  last_poll_ = at;
  // The pass times move on before PassTimes runs, because it stamps the lines of the current pass
  // with them.
  if (at.kind == PlayPoint::Kind::Pass) {
    last_pass_ = at.count;
    previous_pass_time_ = pass_time_;
    pass_time_ = clock_.Now();
  }
  PassTimes(at);
  return at.kind == PlayPoint::Kind::Pass ? PassKey(at.count) : WaitKey(at.kind);
}

// Stops at the first event that is a key or an end, or that lies after `at`, so that lines of
// times do not hide a key due at this poll. A line of the pass last polled gets that pass's time
// and the one before it; others are stepped over and keep an empty Reached.
void ReplayScript::PassTimes(const PlayPoint& at) {
  for (const Event* event = Current(); event && event->only_times() && NoLaterThan(event->at, at);
       event = Current()) {
    if (event->at.kind == PlayPoint::Kind::Pass && event->at.count == last_pass_) {
      UseUp(pass_time_, previous_pass_time_);
    } else {
      ++next_;  // a time the replay has no poll for
    }
  }
}

void ReplayScript::GameEnded() { PassTimes(last_poll_); }

void ReplayScript::UseUp(host::Time at, host::Time before) {
  reached_[next_] = Reached{at, before};
  ++next_;
  used_ = 0;
}

// Gives the key due at this pass, or none while the next event lies ahead. An event that is not
// due stays current and is looked at again at the next poll.
KeyString ReplayScript::PassKey(uint64_t pass) {
  const Event* event = Current();
  if (!event) {
    // A recording cut short ends at the first poll after its last event; a
    // whole one lets the game play on to an end of its own.
    if (!recording_.closing) EndHere(false);
    return {};
  }
  switch (event->at.kind) {
    case PlayPoint::Kind::Tone:
    case PlayPoint::Kind::GameOver:
      return {};  // still to come
    case PlayPoint::Kind::Title:
      EndHere(false);  // the title was left before its keys ran out
    case PlayPoint::Kind::Pass:
      break;
  }
  // An end request after N passes has ended the game before poll N + 1; a line of
  // times still to come waits for its pass.
  if (event->only_times()) return {};
  // A repeated key is spread over consecutive passes: with count 40 and repeat 3, used_ runs 0, 1,
  // 2 and the key is due at passes 40, 41 and 42. An end request with count 40 is due at 41.
  const uint64_t due = event->what == Event::What::EndRequest ? event->at.count + 1 : event->at.count + used_;
  if (pass < due) return {};
  // The replay has gone past the event's place, so the game ends with the event still pending, for
  // Judge to find.
  if (pass > due) EndHere(false);
  if (event->what != Event::What::Key) EndHere(true);
  return TakeKey();
}

KeyString ReplayScript::WaitKey(PlayPoint::Kind wait) {
  const Event* event = Current();
  if (!event || event->at.kind != wait) EndHere(false);  // nothing more recorded for this wait
  if (event->what != Event::What::Key) EndHere(true);
  return TakeKey();
}

void ReplayScript::BeforeTone(uint64_t request) {
  // Lines of times from the last poll may stand in front of a tone event; they have to go first,
  // or the check below would not see it.
  PassTimes(last_poll_);
  const Event* event = Current();
  if (!event || event->at.kind != PlayPoint::Kind::Tone) return;
  if (request > event->at.count) EndHere(false);
  if (request == event->at.count) EndHere(true);
}

// Needs an exact match of kind and count, and uses the event up, so one recorded end request is
// answered once.
bool ReplayScript::EndsAt(const PlayPoint& at) {
  PassTimes(at);
  const Event* event = Current();
  if (!event || event->what != Event::What::EndRequest || event->at != at) return false;
  UseUp(clock_.Now());
  return true;
}

KeyString ReplayScript::TakeKey() {
  const Event& event = recording_.events[next_];
  // For a repeated key the time kept is that of the first one given.
  if (used_ == 0) reached_[next_] = Reached{clock_.Now()};
  if (++used_ == event.repeat) {
    ++next_;
    used_ = 0;
  }
  return event.key;
}

// EndProgram does not return, so the end event has to be used up before it; otherwise it would be
// left as pending.
void ReplayScript::EndHere(bool at_end_event) {
  if (at_end_event) UseUp(clock_.Now());
  EndProgram();
}

// ---- Replaying ----

namespace {

// The script with a watch told of every point first.
class WatchedScript : public PlaySeam {
 public:
  WatchedScript(ReplayScript& script, ReplayWatch& watch) : script_(script), watch_(watch) {}
  // The game is built after this script, since its platform takes the script first. Watch must
  // therefore be called before the game's first poll, which uses game_ without a check.
  void Watch(const Game& game) { game_ = &game; }
  std::optional<KeyString> KeyFor(const PlayPoint& at) override {
    watch_.Before(at, *game_);
    return script_.KeyFor(at);
  }
  void BeforeTone(uint64_t request) override {
    watch_.Before({PlayPoint::Kind::Tone, request}, *game_);
    script_.BeforeTone(request);
  }
  bool EndsAt(const PlayPoint& at) override { return script_.EndsAt(at); }

 private:
  ReplayScript& script_;
  ReplayWatch& watch_;
  const Game* game_ = nullptr;
};

}  // namespace

// The objects are built in order of need: the script, the platform that takes it as its seam, then
// the game on that platform. An exception thrown by the watch may pass through here, and then no
// outcome is made.
ReplayOutcome ReplayGame(const Recording& recording, host::Machine& machine, const PlatformOptions& options,
                         host::Console* terminal, bool silent, ReplayWatch* watch) {
  MachineOverlay overlay(machine);
  NoKeys no_keys;
  ReplayConsole console(recording.header, terminal);
  SilentSpeaker silence;
  overlay.keyboard_ = &no_keys;
  overlay.console_ = &console;
  if (silent) overlay.speaker_ = &silence;
  ReplayScript script(recording, machine.clock());
  std::optional<WatchedScript> watched;
  if (watch) watched.emplace(script, *watch);
  Platform platform(overlay, options, watched ? static_cast<PlaySeam*>(&*watched) : &script);
  Game game{platform, GameState{}};
  if (watched) watched->Watch(game);
  const GameEnding ending = PlayUntilEnd(platform, [&] { RunGame(game); });
  // Has to come before pending() and reached() are read, or lines of times left from the last poll
  // would count as events never reached.
  script.GameEnded();
  return {ClosingOf(platform, ending, game.state.Score, console.output()), script.pending(),
          machine.EndRequested(), script.reached()};
}

uint32_t LivePace(const Recording& recording, const PlatformOptions& options, bool speed_given) {
  if (speed_given || !recording.header.pace) return options.passes_per_second;
  return *recording.header.pace;
}

// Reports the first difference it meets: a replay with both another status and another score is
// reported for its status. A stopped replay is answered before any comparison, since its figures
// belong to an unfinished game.
Verdict Judge(const Recording& recording, const ReplayOutcome& outcome, const std::string& name) {
  const Closing& found = outcome.found;
  if (outcome.stopped)
    return Say(kDiffersStatus, name + ": the replay was stopped after " + std::to_string(found.passes) + " passes");
  if (!recording.closing) {
    if (outcome.pending) return NeverReached(name, *outcome.pending);
    return Say(kMatchStatus, name + ": replayed to its last event after " + std::to_string(found.passes) +
                                 " passes; the recording was cut short, so there is no end to compare");
  }
  const Closing& expected = *recording.closing;
  if (expected.status != found.status)
    return Differs(name, "status", std::to_string(expected.status), std::to_string(found.status));
  if (expected.failure.has_value() != found.failure.has_value() ||
      (expected.failure && expected.failure->message != found.failure->message))
    return Differs(name, "failure", FailureText(expected.failure), FailureText(found.failure));
  // Where a failure happened is a place in the program's code: comparable
  // only within one version.
  if (expected.failure && recording.header.program_version == kThisProgram &&
      expected.failure->location != found.failure->location)
    return Differs(name, "failure location", expected.failure->location, found.failure->location);
  if (expected.passes != found.passes)
    return Differs(name, "passes", std::to_string(expected.passes), std::to_string(found.passes));
  if (expected.tones != found.tones)
    return Differs(name, "tone requests", std::to_string(expected.tones), std::to_string(found.tones));
  if (expected.score != found.score) return Differs(name, "score", expected.score, found.score);
  if (expected.screen != found.screen) return Differs(name, "screen", HexOf(expected.screen), HexOf(found.screen));
  if (expected.output != found.output)
    return Differs(name, "standard output", HexOf(expected.output), HexOf(found.output));
  // Equal figures are not enough: an event left over means that some recorded input had no part in
  // this outcome.
  if (outcome.pending) return NeverReached(name, *outcome.pending);
  return Say(kMatchStatus, name + ": matches the recording: status " + std::to_string(found.status) + ", score " +
                               found.score + " after " + std::to_string(found.passes) + " passes");
}

std::variant<Recording, Verdict> ReadRecording(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadRecordingFile(path, problem);
  if (!text) return BadFile(path, 0, problem);
  std::variant<Recording, ParseError> parsed = ParseRecording(*text);
  if (const ParseError* error = std::get_if<ParseError>(&parsed)) return BadFile(path, error->line, error->what);
  return std::move(std::get<Recording>(parsed));
}

std::optional<Verdict> RefusedPicture(const Recording& recording, host::FileSystem& files, const std::string& path) {
  // The picture line pins the whole file: another length is another picture.
  const Header& header = recording.header;
  const std::string made_with = "made with a picture file of " + std::to_string(header.picture_bytes) +
                                " bytes with fingerprint " + HexOf(header.picture_fingerprint);
  // One byte more than recorded is asked for, so that a longer file shows itself without being
  // read whole: with 1000 recorded, a file of 5000 gives 1001 and is refused as having more than
  // 1000.
  const std::optional<Fingerprint> now = PictureNow(files, header.picture_bytes + 1);
  // A recording that names 0 bytes is not refused here for a missing file; an empty Fingerprint
  // then takes its place in the comparisons below.
  if (!now && header.picture_bytes > 0)
    return BadFile(path, recording.picture_line,
                   made_with + ", but there is no '" + std::string(kPictureFile) +
                       "' to read here: run it in the directory of the picture file it was made with");
  const Fingerprint found = now.value_or(Fingerprint{});
  const auto another = [&](const std::string& what) {
    return BadFile(path, recording.picture_line,
                   made_with + ", but '" + std::string(kPictureFile) + "' here " + what + ": another picture file");
  };
  if (found.bytes() > header.picture_bytes)
    return another("has more than " + std::to_string(header.picture_bytes) + " bytes");
  if (found.bytes() < header.picture_bytes) return another("has " + std::to_string(found.bytes()) + " bytes");
  if (found.value() != header.picture_fingerprint) return another("has fingerprint " + HexOf(found.value()));
  return std::nullopt;
}

// The picture file is not read for a recording already refused for its text or its missing closing
// record.
std::variant<Recording, Verdict> LoadRecording(const std::string& path, host::FileSystem& files,
                                               bool need_closing) {
  std::variant<Recording, Verdict> read = ReadRecording(path);
  if (std::holds_alternative<Verdict>(read)) return read;
  const Recording& recording = std::get<Recording>(read);
  if (need_closing && !recording.closing)
    return BadFile(path, 0, "no closing record: the recording was cut short, so there is nothing to verify");
  if (std::optional<Verdict> refused = RefusedPicture(recording, files, path)) return *refused;
  return read;
}

ReplayOutcome ReplayHeadless(const Recording& recording, host::FileSystem& files) {
  host::HeadlessMachine machine;
  MachineOverlay with_files(machine);
  with_files.files_ = &files;
  PlatformOptions at_its_pace;
  // A header without a pace gives 0 here, not the player's setting as in LivePace.
  at_its_pace.passes_per_second = recording.header.pace.value_or(0);
  return ReplayGame(recording, with_files, at_its_pace, nullptr, true);
}

Verdict VerifyRecording(const std::string& path, host::FileSystem& files) {
  std::variant<Recording, Verdict> loaded = LoadRecording(path, files, true);
  if (const Verdict* bad = std::get_if<Verdict>(&loaded)) return *bad;
  const Recording& recording = std::get<Recording>(loaded);
  const ReplayOutcome outcome = ReplayHeadless(recording, files);
  Verdict verdict = Judge(recording, outcome, path);
  // How it was played is added to a match alone; it lengthens the line and leaves the status as it
  // is.
  if (verdict.status == kMatchStatus && recording.header.timed())
    verdict.line += "; " + JudgeHowPlayed(recording, outcome.reached).Text();
  return verdict;
}

}  // namespace vq::record
