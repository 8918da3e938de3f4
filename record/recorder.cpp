#include "record/recorder.h"

#include "game/game.h"
#include "platform/platform.h"

namespace vq::record {
namespace {

// Whether `key` at `at` goes on the same line as `run`: the same key at the
// same place, on the very next poll of the main loop.
bool Continues(const Event& run, const PlayPoint& at, const KeyString& key) {
  if (run.at.kind != at.kind || !(run.key == key) || run.repeat >= kLongestRepeat) return false;
  return at.kind != PlayPoint::Kind::Pass || at.count == run.at.count + run.repeat;
}

}  // namespace

RecordedGame RecordGame(host::Machine& machine, const PlatformOptions& options, std::FILE* out) {
  Recorder recorder(machine, out);
  Platform platform(recorder.machine(), options, &recorder);
  Game game{platform, GameState{}};
  const GameEnding ending = PlayUntilEnd(platform, [&] { RunGame(game); });
  return {ending.status, recorder.Finish(platform, ending, game.state.Score)};
}

Recorder::Recorder(host::Machine& machine, std::FILE* out)
    : overlay_(machine), console_(machine.console()), files_(machine.files()), out_(out) {
  overlay_.console_ = &console_;
  overlay_.files_ = &files_;
  Write(FormatLine());
  Write(ProgramLine("vorquoda " VQ_VERSION));
  Write(StreamLines(console_.InputRedirected(), console_.OutputRedirected()));
}

void Recorder::Polled(const PlayPoint& at, const KeyString& key) {
  if (run_ && !key.empty() && Continues(*run_, at, key)) {
    ++run_->repeat;
    return;
  }
  // An empty poll ends a run, so that a key's line is written one poll after it.
  EndRun();
  if (key.empty()) return;
  Event event;
  event.at = at;
  event.key = key;
  run_ = event;
}

void Recorder::Ended(const PlayPoint& at, PlayEnd how) {
  EndRun();
  if (ended_) return;
  ended_ = true;
  Event event;
  event.at = at;
  event.what = how == PlayEnd::InputEnd ? Event::What::InputEnd : Event::What::Quit;
  WriteEvent(event);
}

bool Recorder::Finish(Platform& platform, const GameEnding& ending, Real score) {
  EndRun();
  WritePictureOnce();
  Write(ClosingLine(ClosingOf(platform, ending, score, console_.output())));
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
