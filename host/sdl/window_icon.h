// The game's icon on its window, as on the desktop's menu. The picture comes
// from above (the game draws it); the window only shows it.
#pragma once

#include <SDL.h>

#include "host/sdl/window_options.h"

namespace vq::host {

void ShowIcon(SDL_Window* window, const WindowIcon& icon);

}  // namespace vq::host
