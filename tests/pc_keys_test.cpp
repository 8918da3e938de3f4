/*
 * Checks how a key press becomes the characters a program reads. A table of presses, each a place,
 * a layout character and modifiers, goes through TranslatePcKey and then TranslateKey, and the
 * resulting string is compared. A second test checks the table of US characters directly.
 */
#include "host/pc/pc_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace vq::host {
namespace {

using P = KeyPlace;

// A key without a character reads as two: NUL, then its scan code, so Ext(39) is "\0" and "'". The
// NUL is built by count because a plain literal would end at it.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// "(none)" marks a press that queues no key, which an empty string could not tell from a key with
// empty text.
std::string KeyString(P place, int character, KeyModifiers m) {
  const std::optional<PcKey> key = TranslatePcKey(place, character, m);
  return key ? std::string(TranslateKey(*key).view()) : std::string("(none)");
}

// The layout decides which letter a key is; the place decides its scan code
// and everything the layout does not print.
TEST(PcKeys, LettersFollowTheLayoutAndTheRestThePlace) {
  struct Case {
    const char* name;
    P place;
    int character;
    KeyModifiers modifiers;
    std::string expected;
  } const cases[] = {
      {"US s", P::S, kUsCharacter, {}, "s"},
      {"z where the US has y", P::Y, 'z', {}, "z"},
      {"Ctrl with that z", P::Y, 'z', {.ctrl = true}, "\x1a"},
      {"Shift with a layout's capital", P::Q, 'A', {.shift = true}, "A"},
      {"a letter the PC had no code for", P::Semicolon, kNonAsciiCharacter, {}, Ext(39)},
      {"Alt with the digit row", P::Digit3, kUsCharacter, {.alt = true}, Ext(122)},
      {"Ctrl-6", P::Digit6, kUsCharacter, {.ctrl = true}, "\x1e"},
      {"Ctrl-2", P::Digit2, kUsCharacter, {.ctrl = true}, Ext(3)},
      {"Ctrl with a comma queues nothing", P::Comma, kUsCharacter, {.ctrl = true}, "(none)"},
      {"the key beside left Shift", P::ExtraBackslash, kUsCharacter, {}, "\\"},
      {"keypad 5, Num Lock off", P::Keypad5, kUsCharacter, {}, Ext(76)},
      {"keypad 5 with Ctrl", P::Keypad5, kUsCharacter, {.ctrl = true, .num_lock = true}, Ext(143)},
      {"Alt-Up", P::Up, kUsCharacter, {.alt = true}, Ext(152)},
      {"Ctrl-Enter", P::Enter, kUsCharacter, {.ctrl = true}, "\n"},
      {"Shift-Tab", P::Tab, kUsCharacter, {.shift = true}, Ext(15)},
      {"Ctrl-F12", P::F12, kUsCharacter, {.ctrl = true}, Ext(138)},
      {"keypad star", P::KeypadMultiply, kUsCharacter, {}, "*"},
      {"no key", P::None, 'a', {}, "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyString(c.place, c.character, c.modifiers), c.expected) << c.name;
}

// Keys off the main block give 0, and so does Space, although it types a character.
TEST(PcKeys, UsCharactersOfTheMainBlock) {
  EXPECT_EQ(UsCharacter(P::A), 'a');
  EXPECT_EQ(UsCharacter(P::Z), 'z');
  EXPECT_EQ(UsCharacter(P::Digit1), '1');
  EXPECT_EQ(UsCharacter(P::Digit9), '9');
  EXPECT_EQ(UsCharacter(P::Digit0), '0');
  EXPECT_EQ(UsCharacter(P::Grave), '`');
  EXPECT_EQ(UsCharacter(P::Slash), '/');
  EXPECT_EQ(UsCharacter(P::Keypad1), 0);
  EXPECT_EQ(UsCharacter(P::Space), 0);
}

}  // namespace
}  // namespace vq::host
