#include "host/web/web_keys.h"

#include <array>

namespace vq::host {
namespace {

using P = KeyPlace;

struct NamedPlace {
  std::string_view code;
  KeyPlace place;
};

// Every code but the letters, the digit row, the function keys and the
// keypad's digits, which follow from their names.
constexpr std::array<NamedPlace, 37> kNamedPlaces = {{
    {"Minus", P::Minus}, {"Equal", P::Equals}, {"BracketLeft", P::LeftBracket},
    {"BracketRight", P::RightBracket}, {"Semicolon", P::Semicolon}, {"Quote", P::Apostrophe},
    {"Backquote", P::Grave}, {"Backslash", P::Backslash}, {"IntlBackslash", P::ExtraBackslash},
    {"Comma", P::Comma}, {"Period", P::Period}, {"Slash", P::Slash},
    {"Space", P::Space}, {"Escape", P::Escape}, {"Enter", P::Enter},
    {"Backspace", P::Backspace}, {"Tab", P::Tab},
    {"NumpadDecimal", P::KeypadPeriod}, {"NumpadEnter", P::KeypadEnter}, {"NumpadAdd", P::KeypadPlus},
    {"NumpadSubtract", P::KeypadMinus}, {"NumpadMultiply", P::KeypadMultiply},
    {"NumpadDivide", P::KeypadDivide},
    {"Insert", P::Insert}, {"Delete", P::Delete}, {"Home", P::Home}, {"End", P::End},
    {"PageUp", P::PageUp}, {"PageDown", P::PageDown}, {"ArrowUp", P::Up}, {"ArrowDown", P::Down},
    {"ArrowLeft", P::Left}, {"ArrowRight", P::Right},
    {"Pause", P::Pause}, {"F10", P::F10}, {"F11", P::F11}, {"F12", P::F12},
}};

KeyPlace Shifted(KeyPlace first, int by) { return static_cast<KeyPlace>(static_cast<int>(first) + by); }

// "KeyA".."KeyZ", "Digit0".."Digit9", "Numpad0".."Numpad9", "F1".."F9".
KeyPlace NumberedPlace(std::string_view code) {
  auto ends_in = [&](std::string_view prefix, char low, char high) -> int {
    if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) return -1;
    const char c = code.back();
    return c >= low && c <= high ? c - low : -1;
  };
  if (const int i = ends_in("Key", 'A', 'Z'); i >= 0) return Shifted(P::A, i);
  if (const int i = ends_in("Digit", '1', '9'); i >= 0) return Shifted(P::Digit1, i);
  if (code == "Digit0") return P::Digit0;
  if (const int i = ends_in("Numpad", '0', '9'); i >= 0) return Shifted(P::Keypad0, i);
  if (const int i = ends_in("F", '1', '9'); i >= 0) return Shifted(P::F1, i);
  return P::None;
}

bool IsKeypadDigitOrPoint(KeyPlace place) {
  return (place >= P::Keypad0 && place <= P::Keypad9) || place == P::KeypadPeriod;
}

// What the layout prints on a main-block key, unshifted, from the key the
// browser reports: letters follow the layout; with Shift held the browser
// reports the shifted character, so the US one stands in.
int LayoutCharacter(const WebKeyEvent& e, KeyPlace place) {
  if (e.key.size() != 1) {
    // A character beyond ASCII comes as several bytes; a named key as a word.
    return static_cast<unsigned char>(e.key.empty() ? 0 : e.key[0]) >= 0x80 ? kNonAsciiCharacter : kUsCharacter;
  }
  const char c = e.key[0];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (letter) return c;
  if (UsCharacter(place) >= 'a' && UsCharacter(place) <= 'z') return kUsCharacter;  // Ctrl or Alt made it so
  if (e.shift || e.ctrl || e.alt || c < 0x21 || c > 0x7e) return kUsCharacter;
  return c;
}

}  // namespace

KeyPlace PlaceOfWebCode(std::string_view code) {
  if (const KeyPlace p = NumberedPlace(code); p != P::None) return p;
  for (const NamedPlace& n : kNamedPlaces)
    if (n.code == code) return n.place;
  return P::None;
}

std::optional<PcKey> TranslateWebKey(const WebKeyEvent& e) {
  const KeyPlace place = PlaceOfWebCode(e.code);
  if (place == P::None) return std::nullopt;
  KeyModifiers m{.shift = e.shift, .ctrl = e.ctrl, .alt = e.alt, .num_lock = e.num_lock, .caps_lock = e.caps_lock};
  if (IsKeypadDigitOrPoint(place) && !e.ctrl && !e.alt) {
    // The key the browser reports shows what Num Lock and Shift made of the
    // keypad: a digit or a movement. That is the truth where the browser
    // cannot tell the lock's state.
    const bool digit = e.key.size() == 1 && ((e.key[0] >= '0' && e.key[0] <= '9') || e.key[0] == '.' || e.key[0] == ',');
    const bool movement = e.key.size() > 1 && e.key != "Unidentified";
    if (digit || movement) m.num_lock = digit != e.shift;
  }
  return TranslatePcKey(place, LayoutCharacter(e, place), m);
}

bool BrowserKeepsKey(KeyPlace place) { return place == P::F5 || place == P::F11 || place == P::F12; }

}  // namespace vq::host
