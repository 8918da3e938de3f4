// Key presses of the window as the PC keyboard delivers them: a character
// code and a scan code.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "host/host.h"

namespace vq::host {

// Alt+Enter switches the window between full screen and a window; the game
// never sees it.
bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers);

// The PC key for a key-down event (auto-repeats included), from the key as
// the layout names it, the key's place on the keyboard and the state of the
// modifiers and locks. Nullopt for keys the PC does not queue: the modifier
// and lock keys themselves, Pause without Ctrl, and keys it does not have.
std::optional<PcKey> TranslateSdlKey(SDL_Keycode key, SDL_Scancode place, uint16_t modifiers);

}  // namespace vq::host
