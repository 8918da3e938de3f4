// The game in a browser tab: builds the page's machine and the platform over
// it, plays the game in the page's thread (its sleeps hand the page back to
// the browser), and tells the page when it has ended. The functions below
// are what the page (page.js) calls in between.
#include <emscripten.h>

#include <string>

#include "game/game.h"
#include "host/pc/pc_palette.h"
#include "host/web/web_keys.h"
#include "host/web/web_machine.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace {

vq::host::WebMachine machine;
vq::Platform* platform = nullptr;

// The modifier bits of vq_key_down, and whether the key repeats as held.
enum KeyFlags { kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16, kRepeat = 32 };
// What vq_key_down did with a key.
enum KeyTaken { kNotAKey = 0, kForTheGame = 1, kForBoth = 2 };

EM_JS(void, PageGameEnded, (int status), { Module.vqPage.gameEnded(status); });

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

EMSCRIPTEN_KEEPALIVE double vq_passes() { return platform ? static_cast<double>(platform->passes()) : 0; }

}  // extern "C"

int main() {
  vq::Platform game_platform(machine);
  platform = &game_platform;
  const int status = vq::RunUntilEnd(game_platform, [&] { vq::RunGame(game_platform); });
  PageGameEnded(status);
  platform = nullptr;
  return status;
}
