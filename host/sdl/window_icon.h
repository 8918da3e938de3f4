// The game's icon on its window, as on the desktop's menu. The picture comes
// from above (the game draws it); the window only shows it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vq::host {

struct WindowIcon {
  int size = 0;               // width and height in pixels; 0: no icon
  std::vector<uint8_t> rgba;  // size x size pixels, row by row, 4 bytes each
};

void ShowIcon(SDL_Window* window, const WindowIcon& icon);

}  // namespace vq::host
