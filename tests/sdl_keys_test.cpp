/*
 * Checks how a key press in the window becomes the string the game reads. A press goes through two
 * steps: TranslateSdlKey turns SDL's key, scancode and modifiers into an optional PcKey, and
 * TranslateKey turns that into characters. One table drives both steps together, so a wrong row
 * shows a fault in the chain but not which step caused it. A second test covers the Enter
 * combinations that IsFullScreenToggle claims for the window. Modifiers are passed in as plain
 * values, so no row depends on an earlier one.
 */
#include "host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace vq::host {
namespace {

// Being constexpr matters here and for kNum: a value such as kNum | KMOD_LSHIFT is an int, and
// only a constant that fits may be narrowed to uint16_t inside the table's braces.
constexpr uint16_t kNone = KMOD_NONE;
constexpr uint16_t kNum = KMOD_NUM;

// Filled by position in the table, so the order of the fields must match the rows.
struct KeyCase {
  // Printed when a row fails; takes no part in the translation.
  const char* name;
  SDL_Keycode key;
  SDL_Scancode place;
  // SDL's KMOD bits, held keys and locks together; left and right keys have separate bits.
  uint16_t modifiers;
  // A std::string rather than a C string, because extended keys start with a zero byte, which
  // would end a C string at once.
  std::string expected;  // the key string the game sees
};

// The form of an extended key: a zero byte, then the code, so Ext(72) is two characters, 0 and
// 'H'. The zero is built by count because a "\0" literal would convert to an empty string.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// A press that yields no key becomes "(none)", which no one- or two-character key string can
// equal.
std::string KeyStringOf(const KeyCase& c) {
  const std::optional<PcKey> key = TranslateSdlKey(c.key, c.place, c.modifiers);
  // The view is copied into a string within the same expression, so nothing refers to
  // TranslateKey's result afterwards.
  return key ? std::string(TranslateKey(*key).view()) : std::string("(none)");
}

// What the game receives for each key of the window: the keypad with Num
// Lock on and off, the grey keys, function keys, letters by Shift and Caps
// Lock, Ctrl with letters, and the keys with codes of their own.
TEST(SdlKeys, WindowKeysReachTheGameAsThePcDeliversThem) {
  // Rows that differ only in modifiers pin down the rules: Shift undoes Num Lock on the keypad,
  // Home and Up ignore Num Lock, and Shift and Caps Lock cancel out on letters. Ctrl with a letter
  // gives its place in the alphabet, so Ctrl-C is 3, with or without Shift.
  const KeyCase cases[] = {
      {"keypad 8, Num Lock on", SDLK_KP_8, SDL_SCANCODE_KP_8, kNum, "8"},
      {"keypad 0, Num Lock on", SDLK_KP_0, SDL_SCANCODE_KP_0, kNum, "0"},
      {"keypad 7, Num Lock on", SDLK_KP_7, SDL_SCANCODE_KP_7, kNum, "7"},
      {"keypad 7, Num Lock off", SDLK_KP_7, SDL_SCANCODE_KP_7, kNone, Ext(71)},
      {"keypad 8, Num Lock off", SDLK_KP_8, SDL_SCANCODE_KP_8, kNone, Ext(72)},
      {"keypad 9, Num Lock off", SDLK_KP_9, SDL_SCANCODE_KP_9, kNone, Ext(73)},
      {"keypad 4, Num Lock off", SDLK_KP_4, SDL_SCANCODE_KP_4, kNone, Ext(75)},
      {"keypad 6, Num Lock off", SDLK_KP_6, SDL_SCANCODE_KP_6, kNone, Ext(77)},
      {"keypad 1, Num Lock off", SDLK_KP_1, SDL_SCANCODE_KP_1, kNone, Ext(79)},
      {"keypad 2, Num Lock off", SDLK_KP_2, SDL_SCANCODE_KP_2, kNone, Ext(80)},
      {"keypad 3, Num Lock off", SDLK_KP_3, SDL_SCANCODE_KP_3, kNone, Ext(81)},
      {"keypad 0, Num Lock off", SDLK_KP_0, SDL_SCANCODE_KP_0, kNone, Ext(82)},
      {"keypad full stop, Num Lock off", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, kNone, Ext(83)},
      {"keypad 8, Num Lock on with Shift", SDLK_KP_8, SDL_SCANCODE_KP_8, kNum | KMOD_LSHIFT, Ext(72)},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, kNum, Ext(71)},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, kNum, Ext(72)},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kNone, Ext(73)},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kNone, Ext(75)},
      {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kNone, Ext(77)},
      {"End", SDLK_END, SDL_SCANCODE_END, kNone, Ext(79)},
      {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, kNone, Ext(80)},
      {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kNone, Ext(81)},
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, kNone, Ext(82)},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, kNone, Ext(83)},
      {"Ctrl-Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, Ext(115)},
      {"Ctrl-Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RCTRL, Ext(116)},
      {"Ctrl-End", SDLK_END, SDL_SCANCODE_END, KMOD_LCTRL, Ext(117)},
      {"Ctrl-PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, Ext(118)},
      {"Ctrl-Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, Ext(119)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, kNone, Ext(59)},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, kNone, Ext(68)},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, kNone, Ext(133)},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, kNone, Ext(134)},
      {"s", SDLK_s, SDL_SCANCODE_S, kNone, "s"},
      {"Shift-s", SDLK_s, SDL_SCANCODE_S, KMOD_LSHIFT, "S"},
      {"s with Caps Lock", SDLK_s, SDL_SCANCODE_S, KMOD_CAPS, "S"},
      {"Shift-s with Caps Lock", SDLK_s, SDL_SCANCODE_S, KMOD_CAPS | KMOD_RSHIFT, "s"},
      {"Ctrl-A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, "\x01"},
      {"Ctrl-C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, "\x03"},
      {"Ctrl-Z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, "\x1a"},
      {"Ctrl-Shift-C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, "\x03"},
      {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kNone, "\x1b"},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kNone, "\r"},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNum, "\r"},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kNone, "\b"},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, kNone, "\t"},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, kNone, " "},
      {"digit 8 above the letters", SDLK_8, SDL_SCANCODE_8, kNone, "8"},
      {"digit 8 above the letters, Num Lock off", SDLK_8, SDL_SCANCODE_8, kNone, "8"},
      {"Shift-8", SDLK_8, SDL_SCANCODE_8, KMOD_LSHIFT, "*"},
      {"Shift-1", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, "!"},
      {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, kNone, "-"},
      {"Shift-slash", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_RSHIFT, "?"},
      {"Ctrl-Break", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, std::string(2, '\0')},
      {"Alt-S", SDLK_s, SDL_SCANCODE_S, KMOD_LALT, Ext(31)},
      {"Alt-F4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, Ext(107)},
      {"Shift-F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, Ext(84)},
      {"Pause alone", SDLK_PAUSE, SDL_SCANCODE_PAUSE, kNone, "(none)"},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, "(none)"},
      {"Num Lock itself", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, kNum, "(none)"},
      {"Caps Lock itself", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, "(none)"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(KeyStringOf(c), c.expected) << c.name;
}

// Alt on either side counts, and an unrelated bit such as Num Lock must not prevent the match, so
// comparing the modifiers for equality would fail here.
TEST(SdlKeys, AltEnterIsTheWindowsOwnAndOtherEntersAreNot) {
  EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_RALT | KMOD_NUM));
  EXPECT_TRUE(IsFullScreenToggle(SDLK_KP_ENTER, KMOD_LALT));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, KMOD_LCTRL));
  // Alt alone is not enough: Alt-S belongs to the game, which gets it as Ext(31) in the table
  // above.
  EXPECT_FALSE(IsFullScreenToggle(SDLK_s, KMOD_LALT));
}

}  // namespace
}  // namespace vq::host
