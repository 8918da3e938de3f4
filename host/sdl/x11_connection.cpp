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
// The window shown and its connection; set and cleared on the main thread,
// which is also where Xlib calls the handlers.
Display* g_display = nullptr;
Window g_window = 0;
std::atomic<bool> g_window_lost{false};
XErrorHandler g_other_errors = nullptr;  // the handler found in place: SDL's, then Xlib's

// Called on the thread whose call found the connection gone; Xlib's calls on
// it return at once from then on.
extern "C" int OnConnectionError(Display*) {
  g_lost.store(true);
  return 0;
}
extern "C" void OnConnectionErrorExit(Display*, void*) { g_lost.store(true); }

// A request about the window that failed because there is no such window
// (any more) means another program destroyed it. Every other error goes
// where it went before.
extern "C" int OnRequestError(Display* display, XErrorEvent* error) {
  const bool no_such_window = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (no_such_window && g_window != 0 && error->resourceid == g_window) {
    g_window_lost.store(true);
    return 0;
  }
  return g_other_errors ? g_other_errors(display, error) : 0;
}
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
  const XErrorHandler before = XSetErrorHandler(OnRequestError);
  if (before != OnRequestError) g_other_errors = before;
  g_display = display;
  g_window = info.info.x11.window;
  g_window_lost.store(false);
  // A window destroyed while no request is about it is told only by its
  // DestroyNotify, which SDL passes on only as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return ConnectionNumber(display);
#else
  (void)window;
  return -1;
#endif
}

bool X11ConnectionLost() { return g_lost.load(); }

bool X11WindowLost() {
#ifdef VQ_WITH_X11
  return g_window_lost.load();
#else
  return false;
#endif
}

bool X11WindowGone() {
#ifdef VQ_WITH_X11
  if (g_lost.load() || g_window_lost.load()) return true;
  if (!g_display || g_window == 0) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(g_display, g_window, &attributes)) g_window_lost.store(true);
  return g_window_lost.load();
#else
  return false;
#endif
}

void X11TakeSystemEvent(const SDL_SysWMmsg& message) {
#ifdef VQ_WITH_X11
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type == DestroyNotify && g_window != 0 && event.xdestroywindow.window == g_window) g_window_lost.store(true);
#else
  (void)message;
#endif
}

void X11LetGoOfWindow() {
#ifdef VQ_WITH_X11
  if (!g_display || g_window == 0) return;
  if (!g_lost.load()) XSync(g_display, False);
  g_window = 0;
  g_window_lost.store(false);
#endif
}

}  // namespace vq::host
