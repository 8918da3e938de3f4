#include "host/sdl/window_icon.h"

#include "game/icon.h"

namespace vq::host {

// Window managers scale it to what their title bars and task lists show.
constexpr int kWindowIconSize = 64;

void ShowGameIcon(SDL_Window* window) {
  IconImage icon = DrawIcon(kWindowIconSize);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.size, icon.size, 32,
                                                            icon.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;  // a window without its icon is still the game's window
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace vq::host
