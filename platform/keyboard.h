// Polling the keyboard, and the key strings the game compares.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace vq {

// Empty, one character, or the byte 0 followed by a scan code.
class KeyString {
 public:
  KeyString() = default;
  static KeyString Character(uint8_t code) { return KeyString(code); }
  static KeyString Extended(uint8_t scan) { return KeyString(0, scan); }
  // The one-character string of a code, such as 27 for Escape.
  static KeyString OfCode(uint8_t code) { return Character(code); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }

  // Equal only with the same length and the same bytes in the same order.
  friend bool operator==(const KeyString& a, const KeyString& b) { return a.view() == b.view(); }
  friend bool operator==(const KeyString& a, std::string_view literal) { return a.view() == literal; }

 private:
  explicit KeyString(uint8_t c) : bytes_{c, 0}, size_(1) {}
  KeyString(uint8_t a, uint8_t b) : bytes_{a, b}, size_(2) {}
  std::array<uint8_t, 2> bytes_{};
  size_t size_ = 0;
};

inline const KeyString EscapeKey = KeyString::OfCode(27);

// What a PC key (character code and scan code) gives as a key string.
KeyString TranslateKey(host::PcKey key);

class KeyboardPoller {
 public:
  KeyboardPoller(host::Keyboard& keyboard, host::Console& console)
      : keyboard_(keyboard), console_(console) {}
  // The next waiting key, or empty at once. From a redirected standard input,
  // the next byte (waiting for it); at the input's end, EndProgram.
  KeyString PollKey();

 private:
  host::Keyboard& keyboard_;
  host::Console& console_;
};

}  // namespace vq
