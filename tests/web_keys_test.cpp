/*
 * Feeds browser key events through TranslateWebKey and then TranslateKey, and compares the
 * resulting string with the one the game should read. An ordinary key gives one character, an
 * extended key a zero byte and a scan code, and an event that yields no key is written as
 * "(none)". A separate check asks BrowserKeepsKey, by the key's place alone, which keys are left
 * to the browser.
 */
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace vq::host {
namespace {

// The zero byte is built by count because a "\0" literal would convert to an empty string. Codes
// above 127, such as 134 for F12, still compare equal as the same byte.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

std::string KeyStringOf(const WebKeyEvent& e) {
  const std::optional<PcKey> key = TranslateWebKey(e);
  // The view is copied into a string within this expression, so the result does not depend on how
  // long the value from TranslateKey lives.
  return key ? std::string(TranslateKey(*key).view()) : std::string("(none)");
}

// What the game receives for the page's keydown events: the browser's code
// names the place, its key shows what the layout, Shift and the locks made
// of it, which is how the keypad's Num Lock is known where the browser
// cannot report the lock.
TEST(WebKeys, PageKeysReachTheGameAsThePcDeliversThem) {
  struct Case {
    const char* name;
    // Cases set just the fields they rely on. The shown key outweighs the reported lock: Numpad8
    // with "ArrowUp" gives Ext(72) even with num_lock true, while Numpad0 with "Unidentified" has
    // only the lock to go by and gives "0".
    WebKeyEvent event;
    // A std::string, since expected values hold zero bytes: as a C string, Ctrl-Break's two zeros
    // would read as empty.
    std::string expected;
  } const cases[] = {
      {"keypad 8 showing a digit", {.code = "Numpad8", .key = "8"}, "8"},
      {"keypad 8 showing a digit, lock reported off", {.code = "Numpad8", .key = "8", .num_lock = false}, "8"},
      {"keypad 8 as an arrow", {.code = "Numpad8", .key = "ArrowUp", .num_lock = true}, Ext(72)},
      {"keypad 5 with Num Lock off", {.code = "Numpad5", .key = "Clear"}, Ext(76)},
      {"keypad 7 as Home, Shift held", {.code = "Numpad7", .key = "Home", .shift = true}, Ext(71)},
      {"keypad 7 as a digit, Shift held", {.code = "Numpad7", .key = "7", .shift = true}, "7"},
      {"keypad 0, the lock only reported", {.code = "Numpad0", .key = "Unidentified", .num_lock = true}, "0"},
      {"keypad full stop", {.code = "NumpadDecimal", .key = "."}, "."},
      {"keypad full stop as Delete", {.code = "NumpadDecimal", .key = "Delete"}, Ext(83)},
      {"Ctrl with keypad 4", {.code = "Numpad4", .key = "4", .ctrl = true}, Ext(115)},
      {"keypad Enter", {.code = "NumpadEnter", .key = "Enter"}, "\r"},
      {"digit 6 above the letters", {.code = "Digit6", .key = "6"}, "6"},
      {"Shift-1", {.code = "Digit1", .key = "!", .shift = true}, "!"},
      {"s", {.code = "KeyS", .key = "s"}, "s"},
      {"Shift-s", {.code = "KeyS", .key = "S", .shift = true}, "S"},
      {"s with Caps Lock", {.code = "KeyS", .key = "S", .caps_lock = true}, "S"},
      {"Shift-s with Caps Lock", {.code = "KeyS", .key = "s", .shift = true, .caps_lock = true}, "s"},
      {"z where the US has y", {.code = "KeyY", .key = "z"}, "z"},
      {"a letter beyond ASCII", {.code = "Semicolon", .key = "\xc3\xb6"}, Ext(39)},
      {"Ctrl-C", {.code = "KeyC", .key = "c", .ctrl = true}, "\x03"},
      {"Alt-S", {.code = "KeyS", .key = "s", .alt = true}, Ext(31)},
      {"Escape", {.code = "Escape", .key = "Escape"}, "\x1b"},
      {"Enter", {.code = "Enter", .key = "Enter"}, "\r"},
      {"Backspace", {.code = "Backspace", .key = "Backspace"}, "\b"},
      {"Tab", {.code = "Tab", .key = "Tab"}, "\t"},
      {"space", {.code = "Space", .key = " "}, " "},
      {"Up", {.code = "ArrowUp", .key = "ArrowUp"}, Ext(72)},
      {"Ctrl-Home", {.code = "Home", .key = "Home", .ctrl = true}, Ext(119)},
      {"F1", {.code = "F1", .key = "F1"}, Ext(59)},
      {"F9", {.code = "F9", .key = "F9"}, Ext(67)},
      {"F10", {.code = "F10", .key = "F10"}, Ext(68)},
      {"F12", {.code = "F12", .key = "F12"}, Ext(134)},
      {"Shift-F2", {.code = "F2", .key = "F2", .shift = true}, Ext(85)},
      {"Ctrl-Break", {.code = "Pause", .key = "Pause", .ctrl = true}, std::string(2, '\0')},
      {"Pause alone", {.code = "Pause", .key = "Pause"}, "(none)"},
      {"Shift alone", {.code = "ShiftLeft", .key = "Shift", .shift = true}, "(none)"},
      {"a key the PC lacks", {.code = "MetaLeft", .key = "Meta"}, "(none)"},
      {"F13", {.code = "F13", .key = "F13"}, "(none)"},
      {"KeyAB is no key", {.code = "KeyAB", .key = "a"}, "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyStringOf(c.event), c.expected) << c.name;
}

// Keeping a key is independent of translating it: F12 is left to the browser here, yet the table
// above still expects Ext(134) for it.
TEST(WebKeys, TheBrowserKeepsOnlyReloadFullScreenAndItsTools) {
  EXPECT_TRUE(BrowserKeepsKey(PlaceOfWebCode("F5")));
  EXPECT_TRUE(BrowserKeepsKey(PlaceOfWebCode("F11")));
  EXPECT_TRUE(BrowserKeepsKey(PlaceOfWebCode("F12")));
  // Several of these have browser actions of their own, such as Space and ArrowDown scrolling or
  // Tab moving the focus, and must still go to the game.
  for (const char* code : {"Escape", "Space", "Digit8", "Numpad8", "KeyS", "Tab", "F1", "Backspace", "ArrowDown"})
    EXPECT_FALSE(BrowserKeepsKey(PlaceOfWebCode(code))) << code;
}

}  // namespace
}  // namespace vq::host
