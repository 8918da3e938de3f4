#include "record/recorder.h"

#include <algorithm>
#include <chrono>

#include "game/game.h"
#include "platform/pacer.h"
#include "platform/platform.h"

namespace vq::record {
namespace {

using std::chrono::milliseconds;

// Whether `key` at `at` goes on the same line as `run`: the same key at the
// same place, on the very next poll of the main loop.
bool Continues(const Event& run, const PlayPoint& at, const KeyString& key) {
  if (run.at.kind != at.kind || !(run.key == key) || run.repeat >= kLongestRepeat) return false;
  return at.kind != PlayPoint::Kind::Pass || at.count == run.at.count + run.repeat;
}

uint64_t Milliseconds(host::Time time) { return static_cast<uint64_t>(std::max<int64_t>(0, time / milliseconds(1))); }

Event TimedEvent(const PlayPoint& at, Event::What what, uint64_t time, uint64_t length = 0) {
  Event event;
  event.at = at;
  event.what = what;
  event.time = time;
  event.length = length;
  return event;
}

}  // namespace

RecordedGame RecordGame(host::Machine& machine, const PlatformOptions& options, std::FILE* out,
                        const std::function<void(Platform*)>& playing) {
  Recorder recorder(machine, out, options.passes_per_second);
  Platform platform(recorder.machine(), options, &recorder);
  Game game{platform, GameState{}};
  if (playing) playing(&platform);
  const GameEnding ending = PlayUntilEnd(platform, [&] { RunGame(game); });
  if (playing) playing(nullptr);
  return {ending.status, recorder.Finish(platform, ending, game.state.Score)};
}

Recorder::Recorder(host::Machine& machine, std::FILE* out, uint32_t passes_per_second)
    : overlay_(machine),
      console_(machine.console()),
      files_(machine.files()),
      out_(out),
      began_(machine.clock().Now()),
      paused_told_(machine.TimePaused()) {
  overlay_.console_ = &console_;
  overlay_.files_ = &files_;
  Write(FormatLine());
  Write(ProgramLine("vorquoda " VQ_VERSION));
  Write(StreamLines(console_.InputRedirected(), console_.OutputRedirected()));
  Write(PaceLine(std::min(passes_per_second, kFastestPassRate)));
}

uint64_t Recorder::Now() { return Milliseconds(overlay_.clock().Now() - began_); }

void Recorder::Polled(const PlayPoint& at, const KeyString& key) {
  const uint64_t now = Now();
  // The title waits with its picture read: from here a killed game leaves a
  // recording, if one of no key yet.
  if (at.kind == PlayPoint::Kind::Title) WritePictureOnce();
  if (at.kind != PlayPoint::Kind::Pass) EndPlay();
  WriteHolds(at, now);
  if (run_ && !key.empty() && Continues(*run_, at, key)) {
    ++run_->repeat;
  } else {
    // An empty poll ends a run, so that a key's line is written one poll after it.
    EndRun();
    if (!key.empty()) {
      Event event = TimedEvent(at, Event::What::Key, now);
      event.key = key;
      run_ = event;
      if (at.kind == PlayPoint::Kind::Pass) timed_pass_ = at.count;
    } else if (at.kind == PlayPoint::Kind::Pass && at.count == 1) {
      WriteEvent(TimedEvent(at, Event::What::Mark, now));  // play begins
      timed_pass_ = 1;
    }
  }
  last_poll_ = at;
  last_poll_time_ = now;
}

// The pauses, as the machine counts them, go into the file in whole
// milliseconds, never more than the time since the last poll; a stall is a
// gap between two passes, pauses left out, longer than the pacer makes up.
void Recorder::WriteHolds(const PlayPoint& at, uint64_t now) {
  const uint64_t since = now - (last_poll_ ? last_poll_time_ : 0);
  const uint64_t held = std::min(Milliseconds(overlay_.TimePaused() - paused_told_), since);
  paused_told_ += milliseconds(held);
  const bool next_pass = last_poll_ && last_poll_->kind == PlayPoint::Kind::Pass &&
                         at.kind == PlayPoint::Kind::Pass && at.count == last_poll_->count + 1;
  const uint64_t stall = next_pass && since - held > Milliseconds(Pacer::kStallLimit) ? since - held : 0;
  if (held == 0 && stall == 0) return;
  EndRun();
  const uint64_t after = last_poll_ ? last_poll_time_ : 0;
  if (stall > 0) WriteEvent(TimedEvent(at, Event::What::Stall, after, stall));
  if (held > 0) WriteEvent(TimedEvent(at, Event::What::Pause, after, held));
}

void Recorder::EndPlay() {
  if (!last_poll_ || last_poll_->kind != PlayPoint::Kind::Pass || timed_pass_ == last_poll_->count) return;
  EndRun();
  WriteEvent(TimedEvent(*last_poll_, Event::What::Mark, last_poll_time_));
  timed_pass_ = last_poll_->count;
}

void Recorder::Ended(const PlayPoint& at, PlayEnd how) {
  const uint64_t now = Now();
  // An end in play tells its own time; one in a tone's wait does not.
  if (at.kind != PlayPoint::Kind::Pass) EndPlay();
  EndRun();
  if (ended_) return;
  ended_ = true;
  WriteEvent(TimedEvent(at, how == PlayEnd::InputEnd ? Event::What::InputEnd : Event::What::EndRequest, now));
}

bool Recorder::Finish(Platform& platform, const GameEnding& ending, Real score) {
  const uint64_t now = Now();
  if (!ended_) EndPlay();
  EndRun();
  WritePictureOnce();
  Closing closing = ClosingOf(platform, ending, score, console_.output());
  closing.time = now;
  Write(ClosingLine(closing));
  return !failed_;
}

void Recorder::EndRun() {
  if (!run_) return;
  const Event run = *run_;
  run_.reset();
  WriteEvent(run);
}

void Recorder::WriteEvent(const Event& event) {
  // The picture has been read by the time the title waits for a key.
  WritePictureOnce();
  Write(EventLine(event));
}

void Recorder::WritePictureOnce() {
  if (picture_written_) return;
  Write(PictureLine(files_.read()));
  picture_written_ = true;
}

void Recorder::Write(const std::string& line) {
  if (std::fputs(line.c_str(), out_) < 0 || std::fputc('\n', out_) < 0 || std::fflush(out_) != 0) failed_ = true;
}

}  // namespace vq::record
