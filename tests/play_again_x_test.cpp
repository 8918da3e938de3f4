// S at GAME OVER in the built game's window, on an X server of the test's
// own: a new game from its title in the same window, kept as a recording
// of its own that verifies as a fresh game does; or, with --no-again, the
// game over as it always was.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "own_x_server.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include "other_x_client.h"
#include <X11/keysym.h>

namespace vq::testing {
namespace {

using namespace std::chrono_literals;

class PlayAgainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
    dir_ = MakeTempDir();
    std::ofstream(dir_ + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  }
  // The game in the window, its streams on the console (the null device).
  pid_t Start(const std::vector<std::string>& arguments) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int error = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary(arguments, dir_, null, null, error,
                                  {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server_.name()});
    close(null);
    close(error);
    return pid;
  }
  // The kept games' files, oldest name first.
  std::vector<std::string> Kept() {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/.local/share/vorquoda/games", error))
      if (entry.path().extension() == ".rec") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // Waits up to `bound` for `ready`.
  static bool Await(std::chrono::seconds bound, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  // Play has ended, and the game waits at GAME OVER: the recording has told
  // the time of the last pass as well as the first.
  static bool AtGameOver(const std::string& path) {
    static const std::regex kPassTime("\npass [0-9]+ at [0-9]+\n");
    const std::string text = ReadWholeFile(path);
    return std::distance(std::sregex_iterator(text.begin(), text.end(), kPassTime), std::sregex_iterator()) >= 2;
  }

  OwnXServer server_;
  std::string dir_;
};

TEST_F(PlayAgainTest, SAtGameOverStartsAFreshGameInTheSameWindowUnlessTurnedOff) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool again;
  } cases[] = {
      {"play again", {"--mute", "--speed", "0"}, true},
      {"--no-again", {"--mute", "--speed", "0", "--no-again"}, false},
  };
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const pid_t pid = Start(c.arguments);
    const std::optional<Window> window = other.WaitForGameWindow(10s);
    ASSERT_TRUE(window.has_value());
    other.Tap(*window, XK_s);
    ASSERT_TRUE(Await(200s, [&] { return Kept().size() == 1 && AtGameOver(Kept()[0]); }));
    other.Tap(*window, XK_s);
    if (c.again) {
      // The next game waits at its title, in the window that stayed.
      ASSERT_TRUE(Await(10s, [&] {
        return Kept().size() == 2 && ReadWholeFile(Kept()[1]).find("\npicture ") != std::string::npos;
      }));
      EXPECT_EQ(other.WaitForGameWindow(1s), window);
    } else {
      std::this_thread::sleep_for(1s);
      EXPECT_EQ(Kept().size(), 1u);
    }
    other.Tap(*window, XK_Escape);
    ASSERT_EQ(WaitForExit(pid, 20), 0) << ReadWholeFile(dir_ + "/err");
    const std::vector<std::string> kept = Kept();
    ASSERT_EQ(kept.size(), c.again ? 2u : 1u);
    const std::string first = ReadWholeFile(kept[0]);
    EXPECT_NE(first.find("\ngameover key s at "), std::string::npos) << first;
    EXPECT_EQ(first.find("\ngameover key escape at ") != std::string::npos, !c.again) << first;
    if (c.again) {
      const std::string second = ReadWholeFile(kept[1]);
      EXPECT_NE(second.find("\ntitle key escape at "), std::string::npos) << second;
    }
    if (c.again) {
      const ProcessResult info = RunBinary("--info '" + kept[0] + "'", "", dir_);
      EXPECT_NE(info.output.find("\nended: S at GAME OVER, to play again, status 0\n"), std::string::npos)
          << info.output;
    }
    // Each verifies as a game of its own from the start of the program, and
    // went into the index as it ended.
    const std::string index = ReadWholeFile(dir_ + "/.local/share/vorquoda/games/index");
    for (const std::string& path : kept) {
      EXPECT_NE(index.find(" verified "), std::string::npos) << index;
      EXPECT_NE(index.find(std::filesystem::path(path).filename().string() + "\n"), std::string::npos) << index;
      const ProcessResult verified = RunBinary("--verify '" + path + "'", "", dir_);
      EXPECT_EQ(verified.status, 0) << verified.output << verified.error;
      EXPECT_NE(verified.output.find("matches the recording"), std::string::npos) << verified.output;
    }
  }
}

// Killed in the middle of play, a kept game is a recording up to its last
// event: summed up and replayed as one cut short, and never verified.
TEST_F(PlayAgainTest, AGameKilledInPlayIsKeptUpToItsLastEvent) {
  OtherClient other(server_.name());
  ASSERT_TRUE(other.connected());
  const pid_t pid = Start({"--mute"});
  const std::optional<Window> window = other.WaitForGameWindow(10s);
  ASSERT_TRUE(window.has_value());
  other.Tap(*window, XK_s);
  ASSERT_TRUE(Await(10s, [&] {
    return Kept().size() == 1 && ReadWholeFile(Kept()[0]).find("\npass 1 at ") != std::string::npos;
  }));
  for (int i = 0; i < 3; ++i) {
    other.Tap(*window, XK_6);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(Await(10s, [&] { return ReadWholeFile(Kept()[0]).find(" key 6 ") != std::string::npos; }));
  kill(pid, SIGKILL);
  EXPECT_EQ(WaitForExit(pid, 10), -1);
  const std::string path = Kept()[0];
  EXPECT_EQ(ReadWholeFile(path).find("closing"), std::string::npos);
  const ProcessResult info = RunBinary("--info '" + path + "'", "", dir_);
  EXPECT_EQ(info.status, 0) << info.error;
  for (const char* line : {"\npasses: at least ", "\nscore: not recorded (cut short)\n", "\nended: cut short"})
    EXPECT_NE(info.output.find(line), std::string::npos) << line << " in " << info.output;
  const ProcessResult verified = RunBinary("--verify '" + path + "'", "", dir_);
  EXPECT_EQ(verified.status, 2);
  EXPECT_NE(verified.error.find("the recording was cut short"), std::string::npos) << verified.error;
  const ProcessResult replayed = RunBinary("--mute --speed 0 --replay '" + path + "'", "", dir_);
  EXPECT_EQ(replayed.status, 0) << replayed.error;
  EXPECT_NE(replayed.output.find("replayed to its last event"), std::string::npos) << replayed.output;
}

}  // namespace
}  // namespace vq::testing
