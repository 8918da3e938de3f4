// The game in a browser tab: builds the page's machine and the platform over
// it, plays the game in the page's thread (its sleeps hand the page back to
// the browser), recording it for the page to keep, and tells the page when
// it has ended; or replays a recorded game, at the pace it was played at,
// steered by the page's keys and buttons as the window's replay is. It also verifies a recording for the
// page, as --verify does. The functions below are what the page (page.js)
// calls in between.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "game/game.h"
#include "host/pc/pc_palette.h"
#include "host/web/web_keys.h"
#include "host/web/web_machine.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "record/replay_controls.h"

namespace {

vq::host::WebMachine machine;
vq::Platform* platform = nullptr;
uint64_t last_passes = 0;  // of the game or replay that ended last

// The platform of the game going on, while it goes on; nothing once it
// has ended.
void Playing(vq::Platform* playing) {
  if (!playing && platform) last_passes = platform->passes();
  platform = playing;
}

// The modifier bits of vq_key_down, and whether the key repeats as held.
enum KeyFlags { kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16, kRepeat = 32 };
// What vq_key_down did with a key.
enum KeyTaken { kNotAKey = 0, kForTheGame = 1, kForBoth = 2 };

EM_JS(void, PageGameEnded, (int status), { Module.vqPage.gameEnded(status); });
// A replay came to its end: the line --replay says of it.
EM_JS(void, PageReplayEnded, (const char* line), { Module.vqPage.replayEnded(UTF8ToString(line)); });
// The replay's state, as the window shows it; empty when it has none.
EM_JS(void, PageReplayState, (const char* line), { Module.vqPage.replayState(UTF8ToString(line)); });

// The recording of the game played, in memory: each line is there as soon
// as the recorder has written it.
char* recorded = nullptr;
size_t recorded_size = 0;

// The folder the page's recordings are verified and replayed in, as the
// folder of a recording natively: the game's picture file is there too.
constexpr char kRecordings[] = "/recordings";

void EnterRecordingsFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  mkdir(kRecordings, 0755);
  symlink(("/" + std::string(vq::record::kPictureFile)).c_str(),
          (std::string(kRecordings) + "/" + std::string(vq::record::kPictureFile)).c_str());
  chdir(kRecordings);
}

// Keeps the platform of the replay's run going on for the page's count of
// passes (a jump runs the game again from its start).
class ReplayedPlatform : public vq::record::ReplayWatch {
 public:
  void Before(const vq::PlayPoint&, const vq::Game& game) override { platform = &game.platform; }
};

// Plays and records one game; the page keeps the recording.
int PlayAndRecord() {
  const vq::PlatformOptions options;
  std::FILE* out = open_memstream(&recorded, &recorded_size);
  if (!out) {
    vq::Platform game_platform(machine, options);
    Playing(&game_platform);
    const int status = vq::RunUntilEnd(game_platform, [&] { vq::RunGame(game_platform); });
    Playing(nullptr);
    PageGameEnded(status);
    return status;
  }
  // (The stream stays open: its buffer is the recording the page reads.)
  const vq::record::RecordedGame played = vq::record::RecordGame(machine, options, out, Playing);
  if (!played.written) recorded_size = 0;
  PageGameEnded(played.status);
  return played.status;
}

// One replay of `recording` at the pace it was played at, with its sound,
// steered by the keys the page hands the machine's keyboard, as --replay
// plays it in the window.
vq::record::ReplayOutcome ReplayOnce(const vq::record::Recording& recording) {
  ReplayedPlatform replayed;
  vq::record::SteeringOptions steering;
  steering.show = [](const std::string& line) { PageReplayState(line.c_str()); };
  steering.watch = &replayed;
  const vq::record::ReplayOutcome outcome =
      vq::record::ReplaySteered(recording, machine, vq::PlatformOptions{}, false, steering);
  platform = nullptr;
  last_passes = outcome.found.passes;
  return outcome;
}

// Replays the recording at `path` (in the recordings' folder) until the
// page leaves; taken back to its start, it begins again.
int ReplayInPage(const std::string& path) {
  EnterRecordingsFolder();
  const auto loaded = vq::record::LoadRecording(path, machine.files(), false);
  if (const auto* bad = std::get_if<vq::record::Verdict>(&loaded)) {
    machine.console().TellTerminal(bad->line);
    PageGameEnded(bad->status);
    return bad->status;
  }
  const vq::record::Recording& recording = std::get<vq::record::Recording>(loaded);
  vq::host::PageSleeps& sleeps = machine.sleeps();
  for (;;) {
    sleeps.SetEnding(false);
    const vq::record::ReplayOutcome outcome = ReplayOnce(recording);
    if (outcome.stopped) continue;
    PageReplayEnded(vq::record::Judge(recording, outcome, path).line.c_str());
    while (!sleeps.ending()) sleeps.Sleep(std::nullopt, true);
  }
}

// What the page last asked the verifier about.
struct PageVerdict {
  vq::record::Verdict verdict;
  std::string score;        // of the recording's closing record
  double passes = -1;       // likewise; -1 with none
  std::string how;          // how it was played, for a recording with times that matches
  bool replayable = false;  // whether it can be replayed here, matching or not
} page_verdict;

}  // namespace

extern "C" {

// The sixteen colours as red, green and blue bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* vq_palette() { return &vq::host::DefaultPalette[0].r; }
EMSCRIPTEN_KEEPALIVE const uint8_t* vq_frame_pixels() { return machine.display().pixels(); }
// The rows in which the picture differs from what the page drew; first >
// last when none.
EMSCRIPTEN_KEEPALIVE int vq_frame_undrawn_first() { return machine.display().undrawn().first; }
EMSCRIPTEN_KEEPALIVE int vq_frame_undrawn_last() { return machine.display().undrawn().last; }
// The page drew the frame: when, on the page's clock, the first change it
// shows was made.
EMSCRIPTEN_KEEPALIVE double vq_frame_drawn() {
  const double changed = std::chrono::duration<double, std::milli>(machine.display().first_undrawn_change()).count();
  machine.display().Drawn();
  return changed;
}

// A keydown of the page (or of its on-screen keypad): whether it was a key
// of the PC, and whether the browser may act on it too. Pause (without
// Ctrl, which makes it Break) pauses the game and goes on, as in the
// window. The page then wakes the game, which takes the key at once.
EMSCRIPTEN_KEEPALIVE int vq_key_down(const char* code, const char* key, int flags) {
  const vq::host::WebKeyEvent event{.code = code,
                                    .key = key,
                                    .shift = (flags & kShift) != 0,
                                    .ctrl = (flags & kCtrl) != 0,
                                    .alt = (flags & kAlt) != 0,
                                    .caps_lock = (flags & kCapsLock) != 0,
                                    .num_lock = (flags & kNumLock) != 0};
  const bool fresh = (flags & kRepeat) == 0;
  const vq::host::KeyPlace place = vq::host::PlaceOfWebCode(event.code);
  if (place == vq::host::KeyPlace::Pause && !event.ctrl) {
    if (fresh) machine.Pause(!machine.paused());
    return kForTheGame;
  }
  const std::optional<vq::host::PcKey> pc_key = vq::host::TranslateWebKey(event);
  if (!pc_key) return kNotAKey;
  machine.DeliverKey(*pc_key, fresh);
  return vq::host::BrowserKeepsKey(place) ? kForBoth : kForTheGame;
}

EMSCRIPTEN_KEEPALIVE int vq_paused() { return machine.paused() ? 1 : 0; }
// The page went out of sight: the game pauses, unless it only waits for a
// key (on the title, at GAME OVER), which it goes on doing.
EMSCRIPTEN_KEEPALIVE void vq_hidden() {
  if (platform && !machine.keyboard().awaiting()) machine.Pause(true);
}

// The page's audio output has started; from now on tones are played.
EMSCRIPTEN_KEEPALIVE int vq_audio_start() {
  machine.speaker().Start();
  return vq::host::WebAudioSpeaker::kSampleRate;
}
// The next `frames` samples, signed 16-bit, which sound from `now_ms` on the
// page's clock.
EMSCRIPTEN_KEEPALIVE const int16_t* vq_audio_render(int frames, double now_ms) {
  return machine.speaker().Render(frames, std::chrono::duration_cast<vq::host::Time>(
                                              std::chrono::duration<double, std::milli>(now_ms)));
}
// Whether a tone sounds or waits to.
EMSCRIPTEN_KEEPALIVE int vq_audio_sounding() { return machine.speaker().renderer().sounding() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double vq_audio_cursor() { return static_cast<double>(machine.speaker().renderer().cursor()); }
// The tone that began last: when it was due (ms on the page's clock) and
// the sample it starts on; -1 before the first.
EMSCRIPTEN_KEEPALIVE double vq_last_tone_due_ms() {
  const auto due = machine.speaker().last_tone_due();
  return due ? std::chrono::duration<double, std::milli>(*due).count() : -1;
}
EMSCRIPTEN_KEEPALIVE double vq_last_tone_sample() {
  const auto started = machine.speaker().renderer().last_started();
  return started ? static_cast<double>(started->sample) : -1;
}

EMSCRIPTEN_KEEPALIVE double vq_passes() { return static_cast<double>(platform ? platform->passes() : last_passes); }

// The recording of the game played so far: its bytes and how many.
EMSCRIPTEN_KEEPALIVE const char* vq_recording() { return recorded; }
EMSCRIPTEN_KEEPALIVE int vq_recording_size() { return static_cast<int>(recorded_size); }

// Puts a recording's `size` bytes into the recordings' folder as `name`
// (a plain name, not the picture file's) and verifies it there as --verify
// does: the status; the line, score, passes and how it was played are
// asked for after.
EMSCRIPTEN_KEEPALIVE int vq_verify(const char* name, const uint8_t* bytes, int size) {
  EnterRecordingsFolder();
  page_verdict = PageVerdict{};
  std::FILE* file = std::fopen(name, "wb");
  const bool put = file && std::fwrite(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  if (file && std::fclose(file) != 0) file = nullptr;
  if (!put || !file) {
    page_verdict.verdict = {vq::record::kBadFileStatus, std::string(name) + ": cannot be put where the page reads it"};
    return page_verdict.verdict.status;
  }
  page_verdict.verdict = vq::record::VerifyRecording(name, machine.files());
  const auto loaded = vq::record::LoadRecording(name, machine.files(), false);
  if (const auto* recording = std::get_if<vq::record::Recording>(&loaded)) {
    page_verdict.replayable = true;
    if (recording->closing) {
      page_verdict.score = recording->closing->score;
      page_verdict.passes = static_cast<double>(recording->closing->passes);
    }
    const std::string& line = page_verdict.verdict.line;
    if (page_verdict.verdict.status == vq::record::kMatchStatus && recording->header.timed())
      page_verdict.how = line.substr(line.rfind("; ") + 2);
  }
  return page_verdict.verdict.status;
}
EMSCRIPTEN_KEEPALIVE const char* vq_verdict_line() { return page_verdict.verdict.line.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vq_verdict_score() { return page_verdict.score.c_str(); }
EMSCRIPTEN_KEEPALIVE double vq_verdict_passes() { return page_verdict.passes; }
EMSCRIPTEN_KEEPALIVE const char* vq_verdict_how() { return page_verdict.how.c_str(); }
EMSCRIPTEN_KEEPALIVE int vq_verdict_replayable() { return page_verdict.replayable ? 1 : 0; }

// A key of the replay's controls, as the PC's keyboard gives it (a
// character, or none and the scan code of a grey key); the page then wakes
// the game, which takes it at its next pass.
EMSCRIPTEN_KEEPALIVE void vq_replay_key(int character, int scan) {
  machine.keyboard().Add(vq::host::PcKey{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)});
}
// A replay that has ended plays again from its start.
EMSCRIPTEN_KEEPALIVE void vq_replay_restart() { machine.sleeps().SetEnding(true); }

}  // extern "C"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--replay") return ReplayInPage(argv[2]);
  EnterRecordingsFolder();
  return PlayAndRecord();
}
