#include "host/sdl/window_icon.h"

namespace vq::host {

void ShowIcon(SDL_Window* window, const WindowIcon& icon) {
  if (icon.size <= 0 || icon.rgba.size() != static_cast<size_t>(icon.size) * icon.size * 4) return;
  // SDL only reads the pixels while it copies them into the window's icon.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.size,
                                                            icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;  // a window without its icon is still the game's window
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace vq::host
