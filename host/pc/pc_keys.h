// The PC keyboard: which character code and scan code each key delivers with
// the modifiers and locks held. Every host names its own key codes as the
// places below and leaves the rest to this one table.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host.h"

namespace vq::host {

// A key by its place on a PC keyboard with the US layout.
enum class KeyPlace : uint8_t {
  None,
  // The main block.
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Minus, Equals, LeftBracket, RightBracket, Semicolon, Apostrophe, Grave, Backslash,
  Comma, Period, Slash, ExtraBackslash,  // the key beside the left Shift on some keyboards
  Space, Escape, Enter, Backspace, Tab,
  // The keypad.
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPeriod, KeypadEnter, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide,
  // The grey keys.
  Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Pause,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;
  bool caps_lock = false;
};

// The character the US layout prints on a key of the main block, unshifted
// ('a' for A, '1' for Digit1); 0 for keys that print none.
char UsCharacter(KeyPlace place);

// What the host's layout prints on a key of the main block, unshifted, for
// TranslatePcKey: a printable ASCII character, or one of these two.
inline constexpr int kUsCharacter = 0;         // as the US layout has it
inline constexpr int kNonAsciiCharacter = -1;  // a character the PC had no code for

// The PC key for a press (auto-repeats included) of the key at `place`, with
// the character the host's layout prints on it (so that letters follow the
// layout). Nullopt for keys the PC queues nothing for: Pause without Ctrl,
// Ctrl with most punctuation, and keys it does not have.
std::optional<PcKey> TranslatePcKey(KeyPlace place, int layout_character, KeyModifiers modifiers);

}  // namespace vq::host
