// The game's icon on its window, as on the desktop's menu.
#pragma once

#include <SDL.h>

namespace vq::host {

void ShowGameIcon(SDL_Window* window);

}  // namespace vq::host
