// SDL's events and the game controllers, on the main thread, as what they
// mean: PC keys on their way to the game (sdl_keys.h, sdl_gamepad.h), the
// player's pause, which the next key ends, Print Screen's screenshot (each
// told over the picture as well, with the first keypad arrow that Num Lock
// off makes of a digit),
// Alt+Enter's full screen, the window's own events for the window, and the
// window closed, which ends the game as Escape does. A key already held as
// the window gains the focus is no key of the game's until it is let go.
#pragma once

#include <SDL.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/sdl/frame_buffer.h"
#include "host/sdl/pause_gate.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_speaker.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/sdl_window.h"
#include "host/sdl/window_keyboard.h"
#include "host/sdl/window_messages.h"

namespace vq::host {

class SdlEvents {
 public:
  // The parts of the machine the events act on. `end` is what closing the
  // window does.
  struct Parts {
    const SdlVideo& video;
    SdlWindow& window;
    WindowKeyboard& keyboard;
    PauseGate& pause;
    SdlSpeaker& speaker;
    FrameBuffer& frame;
    std::string screenshot_dir;  // where Print Screen saves; empty: the pictures folder
    std::function<void(MessageSlot, std::string)> tell;  // a message over the picture (window_messages.h)
    std::function<void()> end;
  };

  // Starts no text input.
  explicit SdlEvents(Parts parts);

  // Takes every event waiting in SDL's queue.
  void TakeAll();
  void Take(const SDL_Event& event);
  // Looks at the controllers, and when to look next; SDL's game-controller
  // interface starts at the first look once the window's first picture is out.
  void LookAtGamepads();
  std::optional<std::chrono::steady_clock::time_point> NextLook() const { return gamepads_.NextLook(); }
  // From any thread: whether the player's pause is shut, as last switched
  // here, without a lock (the game's thread asks at every drawing).
  bool paused() const { return paused_.load(); }

 private:
  void TakeKey(const SDL_KeyboardEvent& key);
  // What the X server says of the keys, in the window system's events that
  // SDL passes on ahead of its own.
  void TakeServerKeys(const SDL_SysWMmsg& message);
  // A key of the keyboard or a controller on its way to the game, unless the
  // game is paused.
  void Deliver(PcKey key, bool fresh);
  void SwitchPause();
  void SaveScreenshot();
  void NoticeKeypadArrow(const SDL_Keysym& key);

  Parts parts_;
  // The keys held down as the window last gained the focus, by the server's
  // key codes, until each is let go: the Enter still held from typing the
  // command at a terminal, say. The server repeats a held key to the window
  // with the focus, which SDL passes on as presses.
  std::bitset<256> held_at_focus_;
  bool focus_keymap_due_ = false;  // the server tells the keys held right after the focus
  bool held_key_next_ = false;     // SDL's next key down is of such a key
  bool num_lock_told_ = false;
  std::atomic<bool> paused_{false};
  bool gamepads_tried_ = false;  // SDL's game-controller interface was started, or could not be
  SdlGamepads gamepads_;
};

}  // namespace vq::host
