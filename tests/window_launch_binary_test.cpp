// The program players start loads neither SDL nor X: the commands without a
// window run in it, and for a window it becomes the window's program, or
// says why it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace vq {
namespace {

using testing::RunBinary;

// What the dynamic loader tells of the shared libraries it looks for and
// loads while `binary` says its version.
std::string LoadedLibraries(const std::string& binary) {
  const std::string dir = testing::MakeTempDir();
  const auto result = RunBinary("--version", "", dir, 30, binary, "LD_DEBUG=libs");
  EXPECT_EQ(result.status, 0) << result.error;
  return result.error;
}

TEST(WindowLaunch, TheProgramLoadsNeitherSdlNorXAndTheWindowsProgramBoth) {
  const std::string front = LoadedLibraries(VQ_BINARY);
  ASSERT_NE(front.find("libc.so"), std::string::npos) << front;
  EXPECT_EQ(front.find("libSDL2"), std::string::npos) << front;
  EXPECT_EQ(front.find("libX11"), std::string::npos) << front;
  const std::string window = LoadedLibraries(VQ_WINDOW_BINARY);
  EXPECT_NE(window.find("libSDL2"), std::string::npos) << window;
  EXPECT_NE(window.find("libX11"), std::string::npos) << window;
}

// Verifying runs in the program itself; playing reaches the window's
// program, with the same arguments and the same standard streams: on the
// dummy drivers it shows the title, and Escape on its input ends it.
TEST(WindowLaunch, VerifyingRunsHereAndPlayingInTheWindowsProgram) {
  const std::string dir = testing::MakeTempDir();
  std::filesystem::copy_file(VQ_SOURCE_DIR "/demos/whole-game/quoda", dir + "/quoda");
  std::filesystem::copy_file(VQ_SOURCE_DIR "/demos/whole-game/game.rec", dir + "/game.rec");
  const auto verified = RunBinary("--verify game.rec", "", dir, 60, VQ_BINARY, "LD_DEBUG=libs");
  EXPECT_EQ(verified.status, 0) << verified.error;
  EXPECT_EQ(verified.output, "game.rec: matches the recording: status 0, score 300 after 28201 passes\n");
  EXPECT_EQ(verified.error.find("libSDL2"), std::string::npos) << "loaded for --verify";
  const auto played = RunBinary("--mute --dump-screen title.png", "\x1b", dir, 60);
  EXPECT_EQ(played.status, 0) << played.error;
  EXPECT_TRUE(std::filesystem::exists(dir + "/title.png")) << played.error;
}

// Copied without the window's program, it still runs the commands without a
// window, and a window command is one line that says where it looked.
TEST(WindowLaunch, WithoutTheWindowsProgramAWindowCommandSaysSo) {
  const std::string root = testing::MakeTempDir();
  std::filesystem::create_directories(root + "/bin");
  std::filesystem::copy_file(VQ_BINARY, root + "/bin/vorquoda");
  const auto version = RunBinary("--version", "", root, 30, root + "/bin/vorquoda");
  EXPECT_EQ(version.status, 0) << version.error;
  const auto played = RunBinary("--mute", "\x1b", root, 30, root + "/bin/vorquoda");
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.error.rfind("vorquoda: the window's program is not installed: there is no " + root, 0), 0u)
      << played.error;
  EXPECT_EQ(std::count(played.error.begin(), played.error.end(), '\n'), 1) << played.error;
}

}  // namespace
}  // namespace vq
