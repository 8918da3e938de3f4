// Key presses of the browser page as the PC keyboard delivers them. The page
// names a key by KeyboardEvent.code (its place) and KeyboardEvent.key (what
// the layout and the locks make of it).
#pragma once

#include <optional>
#include <string_view>

#include "host/host.h"
#include "host/pc/pc_keys.h"

namespace vq::host {

struct WebKeyEvent {
  std::string_view code;  // "KeyS", "Numpad8", "ArrowUp", ...
  std::string_view key;   // "s", "8", "ArrowUp", ...
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;  // as the browser reports it, which not every browser can
};

// The PC key's place for a KeyboardEvent.code; None for keys the PC lacks.
KeyPlace PlaceOfWebCode(std::string_view code);

// The PC key for a keydown event (auto-repeats included); nullopt for keys
// the PC queues nothing for.
std::optional<PcKey> TranslateWebKey(const WebKeyEvent& event);

// Whether the browser keeps a key for itself while the game runs: reloading
// (F5), full screen (F11) and its developer tools (F12), which the game has
// no use for. Every other key the game receives goes to the game alone.
bool BrowserKeepsKey(KeyPlace place);

}  // namespace vq::host
