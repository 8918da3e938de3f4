#include "host/sdl/x11_connection.h"

#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define VQ_WITH_X11 1
#endif

namespace vq::host {
namespace {

std::atomic<bool> g_lost{false};

#ifdef VQ_WITH_X11
// Called on the thread whose call found the connection gone; Xlib's calls on
// it return at once from then on.
extern "C" int OnConnectionError(Display*) {
  g_lost.store(true);
  return 0;
}
extern "C" void OnConnectionErrorExit(Display*, void*) { g_lost.store(true); }
#endif

}  // namespace

int X11ConnectionOf(SDL_Window* window) {
#ifdef VQ_WITH_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* display = info.info.x11.display;
  // In place of SDL's handler, which would only give back a display mode
  // this game never changes, and then Xlib's, which ends the process.
  XSetIOErrorHandler(OnConnectionError);
  XSetIOErrorExitHandler(display, OnConnectionErrorExit, nullptr);
  return ConnectionNumber(display);
#else
  (void)window;
  return -1;
#endif
}

bool X11ConnectionLost() { return g_lost.load(); }

}  // namespace vq::host
