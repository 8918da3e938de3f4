#include "host/sdl/sdl_events.h"

#include <unistd.h>

#include <utility>

#include "host/posix/end_request.h"
#include "host/posix/screenshot.h"
#include "host/sdl/sdl_keys.h"
#include "host/terminal_text.h"

namespace vq::host {

SdlEvents::SdlEvents(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.video.ready()) return;
  SDL_StopTextInput();
  gamepads_.Start();
}

void SdlEvents::TakeAll() {
  if (!parts_.video.ready()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Take(event);
}

void SdlEvents::Take(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      parts_.end();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) parts_.end();
      parts_.window.TakeEvent(event);
      break;
    case SDL_SYSWMEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      parts_.window.TakeEvent(event);
      break;
    case SDL_KEYDOWN:
      TakeKey(event.key);
      break;
    default:
      break;
  }
}

void SdlEvents::TakeKey(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& k = event.keysym;
  if (IsFullScreenToggle(k.sym, k.mod)) {
    if (!event.repeat) parts_.window.ToggleFullScreen();
    return;
  }
  if (k.sym == SDLK_PRINTSCREEN) {  // the machine's, never the game's
    if (!event.repeat) SaveScreenshot();
    return;
  }
  if (k.sym == SDLK_PAUSE && !(k.mod & KMOD_CTRL)) {  // with Ctrl it is Break, a key
    if (!event.repeat) SwitchPause();
    return;
  }
  NoticeKeypadArrow(k);
  if (const auto key = TranslateSdlKey(k.sym, k.scancode, k.mod)) Deliver(*key, !event.repeat);
}

// The game moves on the keypad's digits; with Num Lock off the keypad sends
// arrows, the most common trap for a player: the first time, the window
// says so.
void SdlEvents::NoticeKeypadArrow(const SDL_Keysym& key) {
  const bool arrow = key.scancode == SDL_SCANCODE_KP_8 || key.scancode == SDL_SCANCODE_KP_2 ||
                     key.scancode == SDL_SCANCODE_KP_4 || key.scancode == SDL_SCANCODE_KP_6;
  if (!arrow || (key.mod & KMOD_NUM) || num_lock_told_) return;
  num_lock_told_ = true;
  parts_.tell(MessageSlot::Notice, "Num Lock is off: the keypad sends arrows");
}

void SdlEvents::LookAtGamepads() {
  SdlGamepads::Output out;
  gamepads_.Look(std::chrono::steady_clock::now(), out);
  if (out.pause) SwitchPause();
  for (const PcKey& key : out.keys) Deliver(key, true);
  for (const PcKey& key : out.repeats) Deliver(key, false);
}

// A key while paused only ends the pause, and only when freshly pressed.
void SdlEvents::Deliver(PcKey key, bool fresh) {
  if (!parts_.pause.shut()) return parts_.keyboard.Add(key);
  if (fresh) SwitchPause();
}

// Pause stops the game at what it next asks of the machine and lets the tone
// sounding play out; the next key goes on, and the pacer, finding the time
// gone, starts its schedule afresh.
void SdlEvents::SwitchPause() {
  const bool pausing = !parts_.pause.shut();
  if (pausing) {
    parts_.pause.Shut();
    parts_.speaker.Hold(true);
  } else {
    parts_.speaker.Hold(false);
    parts_.pause.Open();
  }
  parts_.window.ShowPaused(pausing);
  parts_.tell(MessageSlot::Pause, pausing ? "PAUSED: press a key" : "");
}

void SdlEvents::SaveScreenshot() {
  const FramePixels picture = parts_.frame.Copy();
  const ScreenshotResult result = TakeScreenshot(picture.data(), parts_.screenshot_dir);
  WriteFully(STDERR_FILENO, "vorquoda: " + Escaped(result.message) + "\n");
  parts_.tell(MessageSlot::Notice, result.saved ? "Screenshot saved: " + result.path.substr(result.path.rfind('/') + 1)
                                                : "Screenshot not saved: " + result.reason);
}

}  // namespace vq::host
