// Another program on the X server of a test, as it sees the game's window
// and treats it: finds it, captures its pixels, sends it keys, hides and
// destroys it.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vq::testing {

inline constexpr char kTitle[] = "VORANTHEL QUODA";

// Another program on the same X server.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // A window that goes away while this client looks at it (the game's, as
    // it ends or makes its window anew) is an error of the server's that
    // Xlib would end the test for; the call that met it fails instead.
    before_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(before_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  bool connected() const { return display_ != nullptr; }

  // The game's window once it is on the screen, waiting up to `bound`.
  std::optional<Window> WaitForGameWindow(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
      if (const auto window = Find(DefaultRootWindow(display_))) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  // The window's pixels as the screen shows them.
  struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const Picture&) const = default;
  };
  Picture Capture(Window window) {
    Picture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return picture;
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return picture;
  }
  // Once the window has shown the same picture, not all black, for a
  // fifth of a second; waiting up to `bound`.
  Picture SteadyPicture(Window window, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Picture last = Capture(window);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Picture now = Capture(window);
      const bool drawn = std::any_of(now.pixels.begin(), now.pixels.end(), [](unsigned long p) { return p != 0; });
      if (drawn && now == last) return now;
      last = std::move(now);
    }
    return {};
  }

  // A key pressed (`type` KeyPress) or let go (KeyRelease) as the keyboard
  // would send it to the window with the focus, at the server's time `time`
  // in milliseconds; `state` holds the modifiers down.
  void SendKey(Window window, KeySym key, int type, unsigned state = 0, Time time = CurrentTime) {
    XKeyEvent event{};
    event.type = type;
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.time = time;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display_, key);
    event.state = state;
    XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
  }
  void Tap(Window window, KeySym key, Time time = CurrentTime) {
    SendKey(window, key, KeyPress, 0, time);
    SendKey(window, key, KeyRelease, 0, time);
    XFlush(display_);
  }
  void PressAltEnter(Window window) {
    SendKey(window, XK_Alt_L, KeyPress);
    SendKey(window, XK_Return, KeyPress, Mod1Mask);
    SendKey(window, XK_Return, KeyRelease, Mod1Mask);
    SendKey(window, XK_Alt_L, KeyRelease, Mod1Mask);
    XSync(display_, False);
  }

  // The steady picture once the game has drawn the window again whole, as
  // after another window was over it. (Drawn in parts as it changes, a row
  // at the edge of a part may be filtered a shade apart from the whole.)
  Picture DrawnWhole(Window window) {
    SteadyPicture(window, std::chrono::seconds(10));
    XClearArea(display_, window, 0, 0, 0, 0, True);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return SteadyPicture(window, std::chrono::seconds(10));
  }

  void Hide(Window window) {
    XUnmapWindow(display_, window);
    XSync(display_, False);
  }
  void Destroy(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

 private:
  std::optional<Window> Find(Window under) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, under, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) && name) {
        if (std::string(name) == kTitle) found = children[i];
      }
      if (name) XFree(name);
      if (!found) found = Find(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  ::Display* display_;
  XErrorHandler before_ = nullptr;  // the handler before this client's own
};

}  // namespace vq::testing
