#include "host/sdl/x11_connection.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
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

// For questions whose failure is itself the answer.
extern "C" int OnQuestionError(Display*, XErrorEvent*) { return 0; }

// The values of a property of `window` made of 32-bit items of `type`; none
// when it is not there.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type) {
  Atom got_type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &got_type, &format,
                         &count, &left, &data) == Success &&
      got_type == type && format == 32 && data) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib's longs, whatever their size
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

// The X server's connection and window of `window`; none where SDL does not
// draw it through X11.
struct X11Window {
  Display* display;
  Window window;
};
std::optional<X11Window> OnX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// A window manager names a window of its own on the root window, which
// names itself in turn while the manager runs; the root window lists what
// the manager does.
bool WindowManagerOffers(Display* display, const char* what) {
  const Window root = DefaultRootWindow(display);
  const auto check = Property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || Property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check) return false;
  const auto offered = Property(display, root, "_NET_SUPPORTED", XA_ATOM);
  return std::find(offered.begin(), offered.end(), XInternAtom(display, what, False)) != offered.end();
}
#endif

}  // namespace

int X11ConnectionOf(SDL_Window* window) {
#ifdef VQ_WITH_X11
  const std::optional<X11Window> x11 = OnX11(window);
  if (!x11) return -1;
  Display* display = x11->display;
  // In place of SDL's handler, which would only give back a display mode
  // this game never changes, and then Xlib's, which ends the process.
  XSetIOErrorHandler(OnConnectionError);
  XSetIOErrorExitHandler(display, OnConnectionErrorExit, nullptr);
  const XErrorHandler before = XSetErrorHandler(OnRequestError);
  if (before != OnRequestError) g_other_errors = before;
  g_display = display;
  g_window = x11->window;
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

bool X11EventsRead() {
#ifdef VQ_WITH_X11
  return g_display && g_window != 0 && !g_lost.load() && XEventsQueued(g_display, QueuedAlready) > 0;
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

bool X11FullScreenOffered(SDL_Window* window) {
#ifdef VQ_WITH_X11
  const std::optional<X11Window> x11 = OnX11(window);
  if (!x11) return true;
  Display* display = x11->display;
  // The window named may be gone with the manager that left it there.
  XSync(display, False);
  const XErrorHandler before = XSetErrorHandler(OnQuestionError);
  const bool offered = WindowManagerOffers(display, "_NET_WM_STATE_FULLSCREEN");
  XSync(display, False);
  XSetErrorHandler(before);
  return offered;
#else
  (void)window;
  return true;
#endif
}

void X11AskToMapNow(SDL_Window* window) {
#ifdef VQ_WITH_X11
  const std::optional<X11Window> x11 = OnX11(window);
  if (!x11) return;
  XMapRaised(x11->display, x11->window);
  XFlush(x11->display);
#else
  (void)window;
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
