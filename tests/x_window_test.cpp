// The built game's window on an X server of the test's own, with no window
// manager, as another X client sees it and treats it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "own_x_server.h"
#include "record/recording.h"
#include "recording_text.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include "other_x_client.h"
#include <X11/keysym.h>

namespace vq::testing {
namespace {

using namespace std::chrono_literals;

class XWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
    dir_ = MakeTempDir();
    std::ofstream(dir_ + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  }
  // The game in the window on the test's server, with `keys` on its standard
  // input, which stays open, or with none the null device: the keys then come
  // from the window. Its standard output and error go to the files "out" and
  // "err".
  pid_t Start(const std::vector<std::string>& arguments, const std::string& keys) {
    int input[2] = {open("/dev/null", O_RDONLY | O_CLOEXEC), -1};
    if (!keys.empty()) {
      close(input[0]);
      EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
      EXPECT_EQ(write(input[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      held_input_ = input[1];
    }
    const int output = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary(arguments, dir_, input[0], output, error,
                                  {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server_.name()});
    for (const int fd : {input[0], output, error}) close(fd);
    return pid;
  }
  void TearDown() override {
    if (held_input_ >= 0) close(held_input_);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }

  OwnXServer server_;
  std::string dir_;
  int held_input_ = -1;
};

// ---- The window destroyed by another program ----

struct DestroyedWindowRow {
  const char* name;
  std::vector<std::string> arguments;
  std::string keys;  // on standard input, which stays open
  int status;
  std::function<void(const std::string& dir)> check;  // of what the run left there
  bool hidden_first = false;  // as a window minimised, about which the game asks nothing more
};

void PrintTo(const DestroyedWindowRow& row, std::ostream* out) { *out << row.name; }

class DestroyedWindowTest : public XWindowTest, public ::testing::WithParamInterface<DestroyedWindowRow> {};

// As closing the window: the end sequence runs (the screen is dumped), what
// was asked for is written, and the terminal is told.
TEST_P(DestroyedWindowTest, EndsTheGameAsClosingTheWindowDoes) {
  const DestroyedWindowRow& row = GetParam();
  // A game to replay, long enough to be under way when the window goes.
  ASSERT_EQ(RunBinary("--mute --speed 0 --record long.rec", "s" + std::string(20000, '5'), dir_).status, 0);
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  const pid_t pid = Start(row.arguments, row.keys);
  const std::optional<Window> window = other.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  std::this_thread::sleep_for(500ms);  // into the game
  if (row.hidden_first) {
    other.Hide(*window);
    std::this_thread::sleep_for(300ms);
  }
  other.Destroy(*window);
  const std::optional<int> status = WaitForExit(pid, 10);
  EXPECT_EQ(status, row.status);
  const std::string error = Read("err");
  EXPECT_EQ(error.substr(0, error.find('\n') + 1), "vorquoda: the window was destroyed by another program\n")
      << error;
  EXPECT_TRUE(ReadIndexedPng(dir_ + "/end.png").read) << "the end sequence ran";
  row.check(dir_);
}

INSTANTIATE_TEST_SUITE_P(
    XWindow, DestroyedWindowTest,
    ::testing::Values(
        DestroyedWindowRow{"Play", {"--mute", "--dump-screen", "end.png"}, "s", 0, [](const std::string&) {}},
        DestroyedWindowRow{"PlayHidden", {"--mute", "--dump-screen", "end.png"}, "s", 0, [](const std::string&) {},
                           true},
        DestroyedWindowRow{"Record", {"--mute", "--record", "game.rec", "--dump-screen", "end.png"}, "s", 0,
                           [](const std::string& dir) {
                             const std::string recording = ReadWholeFile(dir + "/game.rec");
                             EXPECT_NE(WithoutTimes(recording).find(" end quit\nclosing status 0 "), std::string::npos)
                                 << recording;
                           }},
        // The game was recorded unpaced: the replay is paced, so as to be under way.
        DestroyedWindowRow{"Replay",
                           {"--mute", "--replay", "long.rec", "--speed", "1750", "--dump-screen", "end.png"},
                           "",
                           1,
                           [](const std::string& dir) {
                             const std::string verdict = ReadWholeFile(dir + "/out");
                             EXPECT_EQ(verdict.find("long.rec: the replay was stopped after "), 0u) << verdict;
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Full screen where no window manager grants it ----

// The window keeps its size, and the picture fits it as in a window, when
// the game starts in full screen and when Alt+Enter asks for it.
TEST_F(XWindowTest, FullScreenThatCannotBeHadLeavesThePictureFittingTheWindow) {
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  const std::string refused = "vorquoda: no window manager here makes the window full screen; it stays a window\n";
  OtherClient::Picture windowed, after_alt_enter, full_screen;
  const auto run = [&](const char* mode, const std::function<void(Window)>& look) {
    const pid_t pid = Start({"--mute", "--scale", "1", mode}, "");
    const std::optional<Window> window = other.WaitForGameWindow(10s);
    if (window) look(*window);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 10), 0) << mode;
    EXPECT_TRUE(window.has_value()) << mode;
    EXPECT_EQ(Read("err"), refused) << mode;
  };
  run("--windowed", [&](Window window) {
    windowed = other.DrawnWhole(window);
    other.PressAltEnter(window);
    std::this_thread::sleep_for(300ms);
    after_alt_enter = other.DrawnWhole(window);
  });
  run("--fullscreen", [&](Window window) { full_screen = other.DrawnWhole(window); });
  EXPECT_EQ(windowed.width, 640);
  EXPECT_EQ(windowed.height, 480);
  EXPECT_TRUE(after_alt_enter == windowed) << "after Alt+Enter the window shows the picture it showed";
  EXPECT_TRUE(full_screen == windowed) << "the full-screen run shows the window's picture";
}

// ---- The window's keys ----

// How many of the main loop's polls took `key`, as the recording tells.
uint64_t PassesThatTook(const std::string& recording, const std::string& key) {
  const auto parsed = record::ParseRecording(recording);
  if (!std::holds_alternative<record::Recording>(parsed)) return 0;
  uint64_t taken = 0;
  for (const record::Event& event : std::get<record::Recording>(parsed).events)
    if (event.what == record::Event::What::Key && event.at.kind == PlayPoint::Kind::Pass &&
        record::KeyWord(event.key) == key)
      taken += event.repeat;
  return taken;
}

// Every key press the window gets reaches the game, however quick: taps
// sent the moment the window shows, each pressed and let go within one look
// at the window's events, and at the same time as the next (which SDL takes
// for the keyboard's own repeat). The game takes them one a pass; the
// recording writes a key taken on passes in a row as one line.
TEST_F(XWindowTest, EveryKeyPressOfTheWindowReachesTheGame) {
  const struct {
    const char* name;
    int gap_ms;  // between taps, on the server's clock as the events say
  } cases[] = {{"all at once", 0}, {"a millisecond apart", 1}, {"as typed", 80}};
  constexpr int kTaps = 40;
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = Start({"--mute", "--record", "game.rec"}, "");
    const std::optional<Window> window = other.WaitForGameWindow(10s);
    ASSERT_TRUE(window.has_value());
    Time time = 1000;
    other.Tap(*window, XK_s, time);
    for (int i = 0; i < kTaps; ++i) {
      time += c.gap_ms;
      other.Tap(*window, XK_6, time);
      if (c.gap_ms) std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
    }
    std::this_thread::sleep_for(500ms);  // all taken
    other.Tap(*window, XK_Escape);
    ASSERT_EQ(WaitForExit(pid, 10), 0) << Read("err");
    const std::string recording = Read("game.rec");
    EXPECT_NE(WithoutTimes(recording).find("\ntitle key s\n"), std::string::npos) << recording;
    EXPECT_EQ(PassesThatTook(recording, "6"), kTaps) << recording;
  }
}

// ---- The window's own messages ----

// At --scale 1 the window is 640 x 480 and a line of messages is a band 18
// rows high along its foot, the letters in it at their own size.
constexpr int kBandLine = 18;
constexpr unsigned long kBandColour = 0x101018, kLetterColour = 0xffffff;

// How many rows up from the foot of `picture` are the messages' band: rows
// of the band's colour across, with letters among them.
int BandRows(const OtherClient::Picture& picture) {
  int rows = 0;
  for (int y = picture.height - 1; y >= 0; --y, ++rows) {
    const auto row = picture.pixels.begin() + static_cast<long>(y) * picture.width;
    if (row[0] != kBandColour || row[picture.width - 1] != kBandColour) break;
    if (!std::all_of(row, row + picture.width, [](unsigned long p) { return p == kBandColour || p == kLetterColour; }))
      break;
  }
  return rows;
}

// The rows of `picture` above its foot's `rows`.
std::vector<unsigned long> RowsAboveFoot(const OtherClient::Picture& picture, int rows) {
  return {picture.pixels.begin(), picture.pixels.end() - static_cast<long>(rows) * picture.width};
}

// The pause and the screenshot's notice show over the picture, a line each,
// in the window alone: the screenshots taken while they show and the dump at
// the end hold only the game's picture. The notice leaves after its time,
// the pause's line when the pause ends; with --no-messages none shows.
TEST_F(XWindowTest, MessagesShowOverThePictureAndNeverInIt) {
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  const std::string shots = dir_ + "/shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  const pid_t pid = Start({"--mute", "--scale", "1", "--screenshot-dir", shots, "--dump-screen", "end.png"}, "");
  const std::optional<Window> window = other.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  const OtherClient::Picture title = other.DrawnWhole(*window);
  ASSERT_EQ(title.height, 480);
  EXPECT_EQ(BandRows(title), 0);

  other.Tap(*window, XK_Pause);
  const OtherClient::Picture paused = other.SteadyPicture(*window, 10s);
  EXPECT_EQ(BandRows(paused), kBandLine) << "the pause's line";
  EXPECT_TRUE(RowsAboveFoot(paused, kBandLine) == RowsAboveFoot(title, kBandLine)) << "the picture above the band unchanged";

  other.Tap(*window, XK_Print);
  std::this_thread::sleep_for(300ms);
  other.Tap(*window, XK_Print);  // taken while two lines show
  const auto noticed_at = std::chrono::steady_clock::now();
  const OtherClient::Picture noticed = other.Capture(*window);
  EXPECT_EQ(BandRows(noticed), 2 * kBandLine) << "the notice above the pause";
  EXPECT_TRUE(RowsAboveFoot(noticed, 2 * kBandLine) == RowsAboveFoot(title, 2 * kBandLine));

  // The notice's time runs from the second screenshot.
  std::this_thread::sleep_until(noticed_at + 2400ms);
  const OtherClient::Picture later = other.Capture(*window);
  EXPECT_EQ(BandRows(later), kBandLine) << "the notice has left, the pause stays";
  EXPECT_TRUE(later == paused) << "the picture under the notice is back";

  other.Tap(*window, XK_Pause);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(other.Capture(*window) == title) << "the pause's line left with the pause";
  other.Tap(*window, XK_Escape);
  ASSERT_EQ(WaitForExit(pid, 10), 0) << Read("err");

  const IndexedPng dump = ReadIndexedPng(dir_ + "/end.png");
  ASSERT_TRUE(dump.read);
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 2u) << Read("err");
  for (const std::string& shot : saved) {
    const IndexedPng png = ReadIndexedPng(shot);
    EXPECT_TRUE(png.read && png.pixels == dump.pixels) << shot << " is the game's picture alone";
  }

  // None at all.
  const pid_t quiet = Start({"--mute", "--scale", "1", "--no-messages", "--screenshot-dir", shots}, "");
  const std::optional<Window> quiet_window = other.WaitForGameWindow(10s);
  ASSERT_TRUE(quiet_window.has_value());
  const OtherClient::Picture quiet_title = other.DrawnWhole(*quiet_window);
  other.Tap(*quiet_window, XK_Pause);
  other.Tap(*quiet_window, XK_Print);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(other.Capture(*quiet_window) == quiet_title) << "no message with --no-messages";
  other.Tap(*quiet_window, XK_Escape);  // ends the pause
  other.Tap(*quiet_window, XK_Escape);
  EXPECT_EQ(WaitForExit(quiet, 10), 0);
}

}  // namespace
}  // namespace vq::testing
