#include "platform/keyboard.h"

#include "platform/errors.h"

namespace vq {
namespace {

// The enhanced keyboard marks its grey keys with one of these.
bool IsGreyKeyMarker(uint8_t character) { return character == 224 || character == 240; }

}  // namespace

KeyString TranslateKey(host::PcKey key) {
  if (key.character != 0 && !(IsGreyKeyMarker(key.character) && key.scan != 0))
    return KeyString::Character(key.character);
  // A key without a character, Ctrl-Break (both codes 0) included.
  return KeyString::Extended(key.scan);
}

KeyString KeyboardPoller::PollKey() {
  if (console_.InputRedirected()) {
    // Every byte of the input is one key; the end of the input ends the game.
    const std::optional<uint8_t> byte = console_.ReadInputByte();
    if (!byte) EndProgram();
    return KeyString::Character(*byte);
  }
  const std::optional<host::PcKey> key = keyboard_.TakeKey();
  return key ? TranslateKey(*key) : KeyString();
}

}  // namespace vq
