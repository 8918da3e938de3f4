/*
 * Turns SDL's account of a key press into the PC key the game takes. A press arrives as a layout
 * keycode, a scancode and a modifier mask; the scancode is mapped to a KeyPlace, first by runs of
 * neighbouring keys, then one by one. Place, character and modifiers then go together to
 * TranslatePcKey, whose answer is returned unchanged. Nothing is kept between calls.
 */
#include "host/sdl/sdl_keys.h"

#include "host/pc/pc_keys.h"

namespace vq::host {
namespace {

using P = KeyPlace;

// Maps by offset from the run's start, so KeyPlace must list these keys in SDL's order:
// SDL_SCANCODE_C is 2 past A and gives P::A + 2.
KeyPlace Ranged(SDL_Scancode place, SDL_Scancode first, SDL_Scancode last, KeyPlace first_place) {
  if (place < first || place > last) return P::None;
  return static_cast<KeyPlace>(static_cast<int>(first_place) + (place - first));
}

// The PC key at each of SDL's places.
KeyPlace PlaceOf(SDL_Scancode place) {
  // SDL puts 0 after 9 in the digit row, so Digit1's run must end with zero. The keypad's 0 also
  // follows its 9 but is left to the switch.
  for (const KeyPlace p : {Ranged(place, SDL_SCANCODE_A, SDL_SCANCODE_Z, P::A),
                           Ranged(place, SDL_SCANCODE_1, SDL_SCANCODE_0, P::Digit1),
                           Ranged(place, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, P::Keypad1),
                           Ranged(place, SDL_SCANCODE_F1, SDL_SCANCODE_F12, P::F1)})
    if (p != P::None) return p;
  switch (place) {
    case SDL_SCANCODE_MINUS: return P::Minus;
    case SDL_SCANCODE_EQUALS: return P::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return P::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return P::RightBracket;
    case SDL_SCANCODE_SEMICOLON: return P::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return P::Apostrophe;
    case SDL_SCANCODE_GRAVE: return P::Grave;
    case SDL_SCANCODE_BACKSLASH: return P::Backslash;
    case SDL_SCANCODE_NONUSHASH: return P::Backslash;
    case SDL_SCANCODE_COMMA: return P::Comma;
    case SDL_SCANCODE_PERIOD: return P::Period;
    case SDL_SCANCODE_SLASH: return P::Slash;
    case SDL_SCANCODE_NONUSBACKSLASH: return P::ExtraBackslash;
    case SDL_SCANCODE_SPACE: return P::Space;
    case SDL_SCANCODE_ESCAPE: return P::Escape;
    case SDL_SCANCODE_RETURN: return P::Enter;
    case SDL_SCANCODE_BACKSPACE: return P::Backspace;
    case SDL_SCANCODE_TAB: return P::Tab;
    case SDL_SCANCODE_KP_0: return P::Keypad0;
    case SDL_SCANCODE_KP_PERIOD: return P::KeypadPeriod;
    case SDL_SCANCODE_KP_ENTER: return P::KeypadEnter;
    case SDL_SCANCODE_KP_PLUS: return P::KeypadPlus;
    case SDL_SCANCODE_KP_MINUS: return P::KeypadMinus;
    case SDL_SCANCODE_KP_MULTIPLY: return P::KeypadMultiply;
    case SDL_SCANCODE_KP_DIVIDE: return P::KeypadDivide;
    case SDL_SCANCODE_INSERT: return P::Insert;
    case SDL_SCANCODE_DELETE: return P::Delete;
    case SDL_SCANCODE_HOME: return P::Home;
    case SDL_SCANCODE_END: return P::End;
    case SDL_SCANCODE_PAGEUP: return P::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return P::PageDown;
    case SDL_SCANCODE_UP: return P::Up;
    case SDL_SCANCODE_DOWN: return P::Down;
    case SDL_SCANCODE_LEFT: return P::Left;
    case SDL_SCANCODE_RIGHT: return P::Right;
    case SDL_SCANCODE_PAUSE: return P::Pause;
    default: return P::None;
  }
}

}  // namespace

bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers) {
  // KMOD_ALT holds the bits of both Alt keys, so either one will do.
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT);
}

std::optional<PcKey> TranslateSdlKey(SDL_Keycode key, SDL_Scancode place, uint16_t modifiers) {
  const KeyModifiers m{.shift = (modifiers & KMOD_SHIFT) != 0,
                       .ctrl = (modifiers & KMOD_CTRL) != 0,
                       .alt = (modifiers & KMOD_ALT) != 0,
                       .num_lock = (modifiers & KMOD_NUM) != 0,
                       .caps_lock = (modifiers & KMOD_CAPS) != 0};
  // A key the layout names Pause counts as Pause wherever it sits.
  const KeyPlace pc_place = key == SDLK_PAUSE ? P::Pause : PlaceOf(place);
  // Space (0x20), Enter, Escape and Delete (0x7f) fall outside the range, as does é (0xe9); such
  // keys are told by place alone.
  const int character = key >= 0x21 && key <= 0x7e ? static_cast<int>(key) : kNonAsciiCharacter;
  return TranslatePcKey(pc_place, character, m);
}

}  // namespace vq::host
