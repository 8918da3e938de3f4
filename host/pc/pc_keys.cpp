#include "host/pc/pc_keys.h"

#include <array>
#include <string_view>

namespace vq::host {
namespace {

using P = KeyPlace;

PcKey Char(int character, int scan) { return PcKey{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)}; }
PcKey NoChar(int scan) { return Char(0, scan); }

bool Within(P place, P first, P last) { return place >= first && place <= last; }
int Offset(P place, P first) { return static_cast<int>(place) - static_cast<int>(first); }

// The main block's keys other than letters and digits: the US character and
// the PC's scan code.
struct Punctuation {
  KeyPlace place;
  char character;
  uint8_t scan;
};
constexpr std::array<Punctuation, 12> kPunctuation = {{
    {P::Minus, '-', 12}, {P::Equals, '=', 13}, {P::LeftBracket, '[', 26}, {P::RightBracket, ']', 27},
    {P::Semicolon, ';', 39}, {P::Apostrophe, '\'', 40}, {P::Grave, '`', 41}, {P::Backslash, '\\', 43},
    {P::Comma, ',', 51}, {P::Period, '.', 52}, {P::Slash, '/', 53}, {P::ExtraBackslash, '\\', 86},
}};

const Punctuation* FindPunctuation(P place) {
  for (const Punctuation& p : kPunctuation)
    if (p.place == place) return &p;
  return nullptr;
}

// The PC's scan codes for the keys of the main block, by their place.
uint8_t MainBlockScan(P place) {
  if (Within(place, P::A, P::Z)) {
    static constexpr std::array<uint8_t, 26> kLetters = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
    };
    return kLetters[Offset(place, P::A)];
  }
  if (Within(place, P::Digit1, P::Digit0)) return static_cast<uint8_t>(2 + Offset(place, P::Digit1));
  const Punctuation* p = FindPunctuation(place);
  return p ? p->scan : 0;
}

// What Shift makes of the unshifted characters of a US keyboard.
char ShiftedUs(char c) {
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  const size_t i = kPlain.find(c);
  return i == std::string_view::npos ? c : kShifted[i];
}

// A letter, a digit or a punctuation key of the main block.
std::optional<PcKey> MainBlockKey(P place, int layout_character, KeyModifiers m) {
  const uint8_t scan = MainBlockScan(place);
  if (scan == 0) return std::nullopt;
  const int key = layout_character == kUsCharacter ? UsCharacter(place) : layout_character;
  const bool ascii = key >= 0x21 && key <= 0x7e;
  if (!ascii) return NoChar(scan);
  const char c = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
  const bool letter = c >= 'a' && c <= 'z';
  const bool digit_row = Within(place, P::Digit1, P::Digit0);
  if (m.alt) {
    // Alt with the digit row, minus and equals has codes of its own.
    if (digit_row) return NoChar(120 + Offset(place, P::Digit1));
    if (place == P::Minus) return NoChar(130);
    if (place == P::Equals) return NoChar(131);
    return NoChar(scan);
  }
  if (m.ctrl) {
    if (letter) return Char(c - 'a' + 1, scan);  // Ctrl-C is 3
    switch (c) {
      case '[': return Char(27, scan);
      case '\\': return Char(28, scan);
      case ']': return Char(29, scan);
      case '6': return Char(30, scan);
      case '-': return Char(31, scan);
      case '2': return NoChar(3);  // the PC's Ctrl-@
      default: return std::nullopt;  // the PC queues nothing for these
    }
  }
  if (letter) return Char(m.shift != m.caps_lock ? c - 'a' + 'A' : c, scan);
  return Char(m.shift ? ShiftedUs(c) : c, scan);
}

// The keypad's ten digit keys and its full stop, and the grey keys that do
// the same without Num Lock. Index 0..10: Ins/0, End/1, Down/2, PgDn/3,
// Left/4, 5, Right/6, Home/7, Up/8, PgUp/9, Del/full stop.
struct MovementKey {
  char character;  // with Num Lock
  uint8_t scan, ctrl_scan, alt_scan;
};
constexpr std::array<MovementKey, 11> kMovementKeys = {{
    {'0', 82, 146, 162},
    {'1', 79, 117, 159},
    {'2', 80, 145, 160},
    {'3', 81, 118, 161},
    {'4', 75, 115, 155},
    {'5', 76, 143, 0},
    {'6', 77, 116, 157},
    {'7', 71, 119, 151},
    {'8', 72, 141, 152},
    {'9', 73, 132, 153},
    {'.', 83, 147, 163},
}};

int KeypadIndex(P place) {
  if (Within(place, P::Keypad0, P::Keypad9)) return Offset(place, P::Keypad0);
  if (place == P::KeypadPeriod) return 10;
  return -1;
}

int GreyKeyIndex(P place) {
  switch (place) {
    case P::Insert: return 0;
    case P::End: return 1;
    case P::Down: return 2;
    case P::PageDown: return 3;
    case P::Left: return 4;
    case P::Right: return 6;
    case P::Home: return 7;
    case P::Up: return 8;
    case P::PageUp: return 9;
    case P::Delete: return 10;
    default: return -1;
  }
}

PcKey Movement(const MovementKey& k, KeyModifiers m) {
  if (m.alt && k.alt_scan) return NoChar(k.alt_scan);
  if (m.ctrl) return NoChar(k.ctrl_scan);
  return NoChar(k.scan);
}

// F1..F12, plain and with Shift, Ctrl or Alt.
std::optional<PcKey> FunctionKey(P place, KeyModifiers m) {
  if (Within(place, P::F1, P::F10)) {
    const int n = Offset(place, P::F1);
    if (m.alt) return NoChar(104 + n);
    if (m.ctrl) return NoChar(94 + n);
    if (m.shift) return NoChar(84 + n);
    return NoChar(59 + n);
  }
  if (Within(place, P::F11, P::F12)) {
    const int n = Offset(place, P::F11);
    if (m.alt) return NoChar(139 + n);
    if (m.ctrl) return NoChar(137 + n);
    if (m.shift) return NoChar(135 + n);
    return NoChar(133 + n);
  }
  return std::nullopt;
}

// Escape, Enter, Backspace, Tab, the space bar and the keypad's operators.
std::optional<PcKey> ControlKey(P place, KeyModifiers m) {
  switch (place) {
    case P::Escape: return Char(27, 1);
    case P::Enter:
    case P::KeypadEnter: return m.alt ? NoChar(28) : Char(m.ctrl ? 10 : 13, 28);
    case P::Backspace: return m.alt ? NoChar(14) : Char(m.ctrl ? 127 : 8, 14);
    case P::Tab:
      if (m.alt) return NoChar(165);
      if (m.ctrl) return NoChar(148);
      return m.shift ? NoChar(15) : Char(9, 15);
    case P::Space: return Char(32, 57);
    case P::KeypadPlus: return m.alt ? NoChar(78) : Char('+', 78);
    case P::KeypadMinus: return m.alt ? NoChar(74) : Char('-', 74);
    case P::KeypadMultiply: return m.alt ? NoChar(55) : Char('*', 55);
    case P::KeypadDivide: return m.alt ? NoChar(53) : Char('/', 53);
    default: return std::nullopt;
  }
}

}  // namespace

char UsCharacter(KeyPlace place) {
  if (Within(place, P::A, P::Z)) return static_cast<char>('a' + Offset(place, P::A));
  if (Within(place, P::Digit1, P::Digit9)) return static_cast<char>('1' + Offset(place, P::Digit1));
  if (place == P::Digit0) return '0';
  const Punctuation* p = FindPunctuation(place);
  return p ? p->character : 0;
}

std::optional<PcKey> TranslatePcKey(KeyPlace place, int layout_character, KeyModifiers m) {
  if (place == P::Pause) {
    // Ctrl-Break is queued as two zero bytes; Pause alone queues nothing.
    return m.ctrl ? std::optional(NoChar(0)) : std::nullopt;
  }
  if (const int i = KeypadIndex(place); i >= 0) {
    // Shift turns Num Lock around for the keypad, as on the PC.
    const bool digits = m.num_lock != m.shift;
    if (digits && !m.ctrl && !m.alt) return Char(kMovementKeys[i].character, kMovementKeys[i].scan);
    return Movement(kMovementKeys[i], m);
  }
  if (const int i = GreyKeyIndex(place); i >= 0) return Movement(kMovementKeys[i], m);
  if (auto k = FunctionKey(place, m)) return k;
  if (auto k = ControlKey(place, m)) return k;
  return MainBlockKey(place, layout_character, m);
}

}  // namespace vq::host
