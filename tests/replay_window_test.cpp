// A replay in the built game's window on an X server of the test's own,
// steered by keys sent as another X client: the pause holds the picture, the
// window's line follows the state, x16 reaches the end sooner, Escape stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "own_x_server.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vq::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The keys and the eyes of a player at the game's window.
class Player {
 public:
  explicit Player(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    before_ = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Player() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(before_);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  bool connected() const { return display_ != nullptr; }

  bool WaitForWindow(std::chrono::seconds bound) {
    const auto deadline = SteadyClock::now() + bound;
    while (SteadyClock::now() < deadline) {
      if ((window_ = Find(DefaultRootWindow(display_)))) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The window's pixels, row by row.
  std::vector<unsigned long> Look() {
    std::vector<unsigned long> pixels;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window_, &a)) return pixels;
    XImage* image = XGetImage(display_, window_, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    height_ = a.height;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
  }
  int height() const { return height_; }

  void Tap(KeySym key) {
    for (const int type : {KeyPress, KeyRelease}) {
      XKeyEvent event{};
      event.type = type;
      event.display = display_;
      event.window = window_;
      event.root = DefaultRootWindow(display_);
      event.time = CurrentTime;
      event.same_screen = True;
      event.keycode = XKeysymToKeycode(display_, key);
      event.state = key == XK_plus ? ShiftMask : 0;
      XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                 reinterpret_cast<XEvent*>(&event));
    }
    XFlush(display_);
  }

 private:
  Window Find(Window under) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a{};
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) && name && std::string(name) == "VORANTHEL QUODA")
        found = children[i];
      if (name) XFree(name);
      if (!found) found = Find(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  ::Display* display_;
  XErrorHandler before_ = nullptr;
  Window window_ = 0;
  int height_ = 0;
};

// The first row where two looks differ; -1 when they do not.
int FirstRowApart(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int height) {
  if (a.size() != b.size() || height == 0) return 0;
  const size_t width = a.size() / height;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i / width);
  return -1;
}

class ReplayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
    dir_ = MakeTempDir();
    const std::string demo = VQ_SOURCE_DIR "/demos/v2-piped-whole-game/";
    for (const char* name : {"game.rec", "quoda"})
      std::ofstream(dir_ + "/" + name, std::ios::binary) << ReadWholeFile(demo + name);
  }
  pid_t Start() {
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary({"--mute", "--scale", "1", "--replay", "game.rec"}, dir_, input, output, error,
                                  {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server_.name()});
    for (const int fd : {input, output, error}) close(fd);
    return pid;
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }

  OwnXServer server_;
  std::string dir_;
};

// Space holds the picture as it is, with the window's line saying so; a
// number typed changes the line alone; space again plays on; Escape stops
// the replay with the verdict of a replay stopped.
TEST_F(ReplayWindowTest, PauseHoldsThePictureAndTheLineTellsTheState) {
  Player player(server_.name());
  ASSERT_TRUE(player.connected());
  const pid_t pid = Start();
  ASSERT_TRUE(player.WaitForWindow(10s));
  std::this_thread::sleep_for(1500ms);  // the planes under way
  const auto playing = player.Look();
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(FirstRowApart(playing, player.Look(), player.height()), -1) << "the planes fly";
  player.Tap(XK_space);
  std::this_thread::sleep_for(500ms);
  const auto paused = player.Look();
  std::this_thread::sleep_for(1000ms);
  const auto still = player.Look();
  EXPECT_EQ(FirstRowApart(paused, still, player.height()), -1) << "paused, the picture holds";
  player.Tap(XK_1);
  player.Tap(XK_2);
  std::this_thread::sleep_for(500ms);
  const int apart = FirstRowApart(still, player.Look(), player.height());
  EXPECT_GT(apart, player.height() * 3 / 4) << "only the line at the foot of the window changed";
  player.Tap(XK_space);  // leaves the number and plays on
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(FirstRowApart(still, player.Look(), player.height()), -1);
  player.Tap(XK_Escape);
  EXPECT_EQ(WaitForExit(pid, 10), 1);
  EXPECT_EQ(Read("out").find("game.rec: the replay was stopped after "), 0u) << Read("out");
}

// At x16 the whole game, some fifty seconds of it at the pace, ends within
// a few seconds, as the recording ends.
TEST_F(ReplayWindowTest, SixteenTimesThePaceReachesTheEndSooner) {
  Player player(server_.name());
  ASSERT_TRUE(player.connected());
  const pid_t pid = Start();
  ASSERT_TRUE(player.WaitForWindow(10s));
  const auto start = SteadyClock::now();
  for (int i = 0; i < 4; ++i) player.Tap(XK_plus);
  EXPECT_EQ(WaitForExit(pid, 30), 0);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  EXPECT_LT(seconds, 51.0 / 4) << "x16, not the pace";
  EXPECT_EQ(Read("out"), "game.rec: matches the recording: status 0, score 300 after 28201 passes\n");
}

}  // namespace
}  // namespace vq::testing
