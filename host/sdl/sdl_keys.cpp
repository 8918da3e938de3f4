#include "host/sdl/sdl_keys.h"

#include <array>
#include <string_view>

namespace vq::host {
namespace {

struct Modifiers {
  bool shift, ctrl, alt, num_lock, caps_lock;
  explicit Modifiers(uint16_t m)
      : shift(m & KMOD_SHIFT), ctrl(m & KMOD_CTRL), alt(m & KMOD_ALT), num_lock(m & KMOD_NUM),
        caps_lock(m & KMOD_CAPS) {}
};

PcKey Char(int character, int scan) { return PcKey{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)}; }
PcKey NoChar(int scan) { return Char(0, scan); }

// The PC's scan codes for the keys of the main block, by their place.
uint8_t MainBlockScan(SDL_Scancode place) {
  if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) {
    static constexpr std::array<uint8_t, 26> kLetters = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
    };
    return kLetters[place - SDL_SCANCODE_A];
  }
  if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + place - SDL_SCANCODE_1);
  switch (place) {
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_NONUSHASH: return 43;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 86;
    default: return 0;
  }
}

// What Shift makes of the unshifted characters of a US keyboard.
char ShiftedUs(char c) {
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  const size_t i = kPlain.find(c);
  return i == std::string_view::npos ? c : kShifted[i];
}

// A letter, a digit or a punctuation key of the main block.
std::optional<PcKey> MainBlockKey(SDL_Keycode key, SDL_Scancode place, Modifiers m) {
  const uint8_t scan = MainBlockScan(place);
  const bool ascii = key >= 0x21 && key <= 0x7e;
  if (!ascii) return scan ? std::optional(NoChar(scan)) : std::nullopt;
  const char c = static_cast<char>(key);
  const bool letter = c >= 'a' && c <= 'z';
  if (m.alt) {
    // Alt with the digit row, minus and equals has codes of its own.
    if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_0) return NoChar(120 + place - SDL_SCANCODE_1);
    if (place == SDL_SCANCODE_MINUS) return NoChar(130);
    if (place == SDL_SCANCODE_EQUALS) return NoChar(131);
    return scan ? std::optional(NoChar(scan)) : std::nullopt;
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

int KeypadIndex(SDL_Scancode place) {
  if (place == SDL_SCANCODE_KP_0) return 0;
  if (place >= SDL_SCANCODE_KP_1 && place <= SDL_SCANCODE_KP_9) return 1 + place - SDL_SCANCODE_KP_1;
  if (place == SDL_SCANCODE_KP_PERIOD) return 10;
  return -1;
}

int GreyKeyIndex(SDL_Scancode place) {
  switch (place) {
    case SDL_SCANCODE_INSERT: return 0;
    case SDL_SCANCODE_END: return 1;
    case SDL_SCANCODE_DOWN: return 2;
    case SDL_SCANCODE_PAGEDOWN: return 3;
    case SDL_SCANCODE_LEFT: return 4;
    case SDL_SCANCODE_RIGHT: return 6;
    case SDL_SCANCODE_HOME: return 7;
    case SDL_SCANCODE_UP: return 8;
    case SDL_SCANCODE_PAGEUP: return 9;
    case SDL_SCANCODE_DELETE: return 10;
    default: return -1;
  }
}

PcKey Movement(const MovementKey& k, Modifiers m) {
  if (m.alt && k.alt_scan) return NoChar(k.alt_scan);
  if (m.ctrl) return NoChar(k.ctrl_scan);
  return NoChar(k.scan);
}

// F1..F12, plain and with Shift, Ctrl or Alt.
std::optional<PcKey> FunctionKey(SDL_Scancode place, Modifiers m) {
  if (place >= SDL_SCANCODE_F1 && place <= SDL_SCANCODE_F10) {
    const int n = place - SDL_SCANCODE_F1;
    if (m.alt) return NoChar(104 + n);
    if (m.ctrl) return NoChar(94 + n);
    if (m.shift) return NoChar(84 + n);
    return NoChar(59 + n);
  }
  if (place == SDL_SCANCODE_F11 || place == SDL_SCANCODE_F12) {
    const int n = place - SDL_SCANCODE_F11;
    if (m.alt) return NoChar(139 + n);
    if (m.ctrl) return NoChar(137 + n);
    if (m.shift) return NoChar(135 + n);
    return NoChar(133 + n);
  }
  return std::nullopt;
}

// Escape, Enter, Backspace, Tab, the space bar and the keypad's operators.
std::optional<PcKey> ControlKey(SDL_Scancode place, Modifiers m) {
  switch (place) {
    case SDL_SCANCODE_ESCAPE: return Char(27, 1);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return m.alt ? NoChar(28) : Char(m.ctrl ? 10 : 13, 28);
    case SDL_SCANCODE_BACKSPACE: return m.alt ? NoChar(14) : Char(m.ctrl ? 127 : 8, 14);
    case SDL_SCANCODE_TAB:
      if (m.alt) return NoChar(165);
      if (m.ctrl) return NoChar(148);
      return m.shift ? NoChar(15) : Char(9, 15);
    case SDL_SCANCODE_SPACE: return Char(32, 57);
    case SDL_SCANCODE_KP_PLUS: return m.alt ? NoChar(78) : Char('+', 78);
    case SDL_SCANCODE_KP_MINUS: return m.alt ? NoChar(74) : Char('-', 74);
    case SDL_SCANCODE_KP_MULTIPLY: return m.alt ? NoChar(55) : Char('*', 55);
    case SDL_SCANCODE_KP_DIVIDE: return m.alt ? NoChar(53) : Char('/', 53);
    default: return std::nullopt;
  }
}

}  // namespace

bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers) {
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT);
}

std::optional<PcKey> TranslateSdlKey(SDL_Keycode key, SDL_Scancode place, uint16_t modifiers) {
  const Modifiers m(modifiers);
  if (place == SDL_SCANCODE_PAUSE || key == SDLK_PAUSE) {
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
  return MainBlockKey(key, place, m);
}

}  // namespace vq::host
