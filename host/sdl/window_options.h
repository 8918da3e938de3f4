// What the window host is asked for when it is built: the window's size and
// mode, the sound, where Print Screen saves, the icon, and the messages over
// the picture with the game's font to write them in. Plain values, so
// that the program's options can carry them without the host itself; the
// icon is drawn on a thread of its own while the window is made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/pc/tone_renderer.h"

namespace vq::host {

struct WindowIcon {
  int size = 0;               // width and height in pixels; 0: no icon
  std::vector<uint8_t> rgba;  // size x size pixels, row by row, 4 bytes each
};

struct SdlMachineOptions {
  int scale = 0;            // the window as this many times 640 x 480; 0: the largest that fits
  bool fullscreen = false;  // start in full screen
  bool mute = false;        // play no sound
  int volume = kFullVolume;  // percent; 0 plays no sound, as `mute`
  std::string screenshot_dir;  // where Print Screen saves; empty: the pictures folder, else home
  std::function<WindowIcon()> draw_icon;  // shown on the window once made; none when not given
  bool messages = true;        // the window's messages over the picture (window_messages.h)
  // The game's character cells, 8 x 14, rows top to bottom with bit 7 the
  // leftmost pixel, for a printable character; none: no messages.
  const std::array<uint8_t, 14>& (*glyph)(unsigned char) = nullptr;
};

}  // namespace vq::host
