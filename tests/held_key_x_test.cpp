// A key held down on the X server as the game's window gains the focus, as
// the Enter still held from typing the command at a terminal: the server
// repeats it to the window with the focus, and the game must not take it
// until it is let go and pressed again. Keys held and pressed through the
// XTest extension, as the keyboard itself would, on an X server of the
// test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "own_x_server.h"
#include "recording_text.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include "other_x_client.h"
#include <X11/keysym.h>
#if VQ_WITH_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace vq::testing {
namespace {

using namespace std::chrono_literals;

#if VQ_WITH_XTEST

// The server's keyboard, as the person at it: keys held and let go, and the
// focus given as a window manager gives it.
class ServerKeyboard {
 public:
  explicit ServerKeyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~ServerKeyboard() {
    if (!display_) return;
    for (const KeySym key : held_) Send(key, false);
    XCloseDisplay(display_);
  }
  ServerKeyboard(const ServerKeyboard&) = delete;
  ServerKeyboard& operator=(const ServerKeyboard&) = delete;
  bool connected() const { return display_ != nullptr; }

  void Hold(KeySym key) {
    Send(key, true);
    held_.push_back(key);
  }
  void LetGo(KeySym key) {
    Send(key, false);
    std::erase(held_, key);
  }
  void Tap(KeySym key) {
    Send(key, true);
    Send(key, false);
  }
  // The focus to `window`, or to no window at all (0), where keys go nowhere.
  void Focus(Window window) {
    XSetInputFocus(display_, window ? window : None, RevertToNone, CurrentTime);
    XSync(display_, False);
  }

 private:
  void Send(KeySym key, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  ::Display* display_;
  std::vector<KeySym> held_;
};

class HeldKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
    dir_ = MakeTempDir();
    std::ofstream(dir_ + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  }
  // The game recording into "game.rec", its keys from the window.
  pid_t Start() {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int error = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary({"--mute", "--record", "game.rec"}, dir_, null, null, error,
                                  {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server_.name()});
    close(null);
    close(error);
    return pid;
  }
  // The keys the recording says the game took, without their times.
  std::string Taken() {
    std::string taken;
    for (const std::string& line : Lines(WithoutTimes(ReadWholeFile(dir_ + "/game.rec"))))
      if (line.find(" key ") != std::string::npos) taken += line + "\n";
    return taken;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // Whether `pid` runs yet, leaving its end to be waited for.
  static bool Alive(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // Long enough for the server to repeat a key held: its first repeat comes
  // 660 ms after the press, the next every 40 ms.
  static constexpr auto kRepeatsCome = 1200ms;

  OwnXServer server_;
  std::string dir_;
};

// Held from before the window opens: at the title S would start a game and
// Escape end the program. Neither is taken while held, and each pressed
// again is.
TEST_F(HeldKeyTest, AKeyHeldAsTheWindowOpensIsTakenOnlyWhenPressedAgain) {
  const struct {
    const char* name;
    KeySym key;
    const char* taken;  // once pressed again
  } cases[] = {{"S", XK_s, "title key s\n"}, {"Escape", XK_Escape, "title key escape\n"},
               {"Enter", XK_Return, "title key code:13\n"}};
  // Connected once for all the cases: the server starts afresh, refusing
  // connections a moment, whenever its last client leaves.
  ServerKeyboard keyboard(server_.name());
  OtherClient other(server_.name());
  ASSERT_TRUE(keyboard.connected() && other.connected());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.Hold(c.key);
    const pid_t pid = Start();
    ASSERT_TRUE(other.WaitForGameWindow(10s).has_value());
    std::this_thread::sleep_for(kRepeatsCome);
    EXPECT_TRUE(Alive(pid)) << ReadWholeFile(dir_ + "/err");
    EXPECT_EQ(Taken(), "") << "nothing taken while the key is held";

    keyboard.LetGo(c.key);
    keyboard.Tap(c.key);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Taken(), c.taken) << "taken when pressed again";
    if (Alive(pid)) keyboard.Tap(XK_Escape);
    EXPECT_EQ(WaitForExit(pid, 10), 0) << ReadWholeFile(dir_ + "/err");
  }
}

// In play, with the focus elsewhere a moment: a key held as it comes back
// is not taken, held or repeated, until pressed again; a key pressed and
// held after the focus came back is taken and repeated as ever.
TEST_F(HeldKeyTest, AKeyHeldAsTheFocusComesBackIsTakenOnlyWhenPressedAgain) {
  ServerKeyboard keyboard(server_.name());
  OtherClient other(server_.name());
  ASSERT_TRUE(keyboard.connected() && other.connected());
  const pid_t pid = Start();
  const std::optional<Window> window = other.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  keyboard.Focus(*window);
  std::this_thread::sleep_for(300ms);
  keyboard.Tap(XK_s);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(Taken(), "title key s\n");

  keyboard.Focus(0);
  keyboard.Hold(XK_6);
  keyboard.Focus(*window);
  std::this_thread::sleep_for(kRepeatsCome);
  EXPECT_EQ(Taken(), "title key s\n") << "nothing taken while 6 is held";

  keyboard.LetGo(XK_6);
  keyboard.Hold(XK_6);
  std::this_thread::sleep_for(kRepeatsCome);
  keyboard.LetGo(XK_6);
  std::this_thread::sleep_for(300ms);
  const std::vector<std::string> taken = Lines(Taken());
  ASSERT_GE(taken.size(), 6u) << "the press and its repeats: " << Taken();
  for (size_t i = 1; i < taken.size(); ++i) EXPECT_TRUE(taken[i].ends_with(" key 6")) << Taken();

  keyboard.Tap(XK_Escape);
  EXPECT_EQ(WaitForExit(pid, 10), 0) << ReadWholeFile(dir_ + "/err");
}

#else

TEST(HeldKeyTest, NeedsTheXTestExtension) { GTEST_SKIP() << "built without the XTest library"; }

#endif

}  // namespace
}  // namespace vq::testing
