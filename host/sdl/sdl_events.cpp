#include "host/sdl/sdl_events.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <utility>

#include "host/posix/end_request.h"
#include "host/posix/screenshot.h"
#include "host/sdl/sdl_keys.h"
#include "host/terminal_text.h"

// Last: Xlib's macros would clash with names above.
#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define VQ_WITH_X11 1
#endif

namespace vq::host {

SdlEvents::SdlEvents(Parts parts) : parts_(std::move(parts)) {
  if (parts_.video.ready()) SDL_StopTextInput();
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
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        held_at_focus_.reset();
        focus_keymap_due_ = true;
      }
      parts_.window.TakeEvent(event);
      break;
    case SDL_SYSWMEVENT:
      TakeServerKeys(*event.syswm.msg);
      parts_.window.TakeEvent(event);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      parts_.window.TakeEvent(event);
      break;
    case SDL_KEYDOWN:
      // Between the focus and the server's keys held (and right after them)
      // a key down is SDL's own, matching its keyboard to the server's.
      if (!std::exchange(held_key_next_, false) && !focus_keymap_due_) TakeKey(event.key);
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

// Right after the focus comes, the server tells every key held down (a
// KeymapNotify event); each stays held for the window until the server tells
// it let go, and each press of it until then is the server's repeat of a key
// pressed elsewhere. Where the window is not on X11 SDL tells none of this.
void SdlEvents::TakeServerKeys(const SDL_SysWMmsg& message) {
  held_key_next_ = false;
#ifdef VQ_WITH_X11
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (std::exchange(focus_keymap_due_, false) && event.type == KeymapNotify) {
    // Its bits are those of key codes 8 to 255, the first byte unused.
    for (size_t code = 8; code < held_at_focus_.size(); ++code)
      held_at_focus_[code] = (event.xkeymap.key_vector[code / 8] >> (code % 8)) & 1;
    held_key_next_ = true;
    return;
  }
  if (event.type == KeyPress) held_key_next_ = held_at_focus_.test(event.xkey.keycode & 0xff);
  if (event.type == KeyRelease) held_at_focus_.reset(event.xkey.keycode & 0xff);
#else
  (void)message;
#endif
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

// Starting SDL's game-controller interface takes a couple of milliseconds,
// which the title need not wait for: it starts once the first picture is
// out, and its first look finds the controllers plugged in before.
void SdlEvents::LookAtGamepads() {
  if (!parts_.video.ready() || parts_.window.presents() == 0) return;
  if (!std::exchange(gamepads_tried_, true)) gamepads_.Start();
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
  paused_.store(pausing);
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
