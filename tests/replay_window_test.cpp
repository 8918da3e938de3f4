// A replay in the built game's window on an X server of the test's own,
// steered by keys sent as another X client: the pause holds the picture, the
// window's line follows the state, x16 reaches the end sooner, Escape stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "own_x_server.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include "other_x_client.h"
#include <X11/keysym.h>

namespace vq::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The first row where two pictures differ; -1 when they do not.
int FirstRowApart(const OtherClient::Picture& a, const OtherClient::Picture& b) {
  if (a.pixels.size() != b.pixels.size() || a.width == 0) return 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i]) return static_cast<int>(i / a.width);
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
  OtherClient player(server_.name());
  ASSERT_TRUE(player.connected());
  const pid_t pid = Start();
  const std::optional<Window> window = player.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  std::this_thread::sleep_for(1500ms);  // the planes under way
  const OtherClient::Picture playing = player.Capture(*window);
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(FirstRowApart(playing, player.Capture(*window)), -1) << "the planes fly";
  player.Tap(*window, XK_space);
  std::this_thread::sleep_for(500ms);
  const OtherClient::Picture paused = player.Capture(*window);
  std::this_thread::sleep_for(1000ms);
  const OtherClient::Picture still = player.Capture(*window);
  EXPECT_EQ(FirstRowApart(paused, still), -1) << "paused, the picture holds";
  player.Tap(*window, XK_1);
  player.Tap(*window, XK_2);
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(FirstRowApart(still, player.Capture(*window)), still.height * 3 / 4)
      << "only the line at the foot of the window changed";
  player.Tap(*window, XK_space);  // leaves the number and plays on
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(FirstRowApart(still, player.Capture(*window)), -1);
  player.Tap(*window, XK_Escape);
  EXPECT_EQ(WaitForExit(pid, 10), 1);
  EXPECT_EQ(Read("out").find("game.rec: the replay was stopped after "), 0u) << Read("out");
}

// At x16 the whole game, some fifty seconds of it at the pace, ends within
// a few seconds, as the recording ends.
TEST_F(ReplayWindowTest, SixteenTimesThePaceReachesTheEndSooner) {
  OtherClient player(server_.name());
  ASSERT_TRUE(player.connected());
  const pid_t pid = Start();
  const std::optional<Window> window = player.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  const auto start = SteadyClock::now();
  for (int i = 0; i < 4; ++i) player.Tap(*window, XK_bracketright);
  EXPECT_EQ(WaitForExit(pid, 30), 0);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  EXPECT_LT(seconds, 51.0 / 4) << "x16, not the pace";
  EXPECT_EQ(Read("out"), "game.rec: matches the recording: status 0, score 300 after 28201 passes\n");
}

}  // namespace
}  // namespace vq::testing
