// The built game, played through redirected standard input and output.
#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/game.h"
#include "platform/program_end.h"
#include "test_support.h"

namespace vq {
namespace {

using testing::ReadWholeFile;
using testing::RunBinary;

// The PNG's pixels as palette indexes, by matching their colours.
std::vector<uint8_t> ReadScreenPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  if (image.width != kScreenWidth || image.height != kScreenHeight) return {};
  std::vector<uint8_t> indexes(host::kPixelCount, 0xFF);
  for (int i = 0; i < host::kPixelCount; ++i)
    for (int c = 0; c < 16; ++c)
      if (DefaultPalette[c].r == rgb[i * 3] && DefaultPalette[c].g == rgb[i * 3 + 1] &&
          DefaultPalette[c].b == rgb[i * 3 + 2])
        indexes[i] = static_cast<uint8_t>(c);
  return indexes;
}

class GameBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::MakeTempDir();
    picture_ = ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
    std::ofstream(dir_ + "/quoda", std::ios::binary) << picture_;
  }
  std::string dir_;
  std::string picture_;
};

// Starting the game, one pass with a key that moves nothing, and the end of
// the input leave the scene as the first pass drew it: the same picture the
// game draws on the headless machine, with the scene's fixed geometry. (With
// standard output redirected the text goes to it, not onto the screen.)
TEST_F(GameBinaryTest, TheDumpedStartingSceneIsTheGamesScene) {
  const auto result = RunBinary("--mute --dump-screen scene.png", "s5", dir_);
  ASSERT_EQ(result.status, 0) << result.error;
  const std::vector<uint8_t> dumped = ReadScreenPng(dir_ + "/scene.png");
  ASSERT_EQ(dumped.size(), size_t(host::kPixelCount));

  host::HeadlessMachine machine;
  machine.files().Add("quoda", picture_);
  machine.console().input_redirected = true;
  machine.console().input = "s5";
  machine.console().output_redirected = true;
  Platform platform(machine);
  EXPECT_EQ(RunUntilEnd(platform, [&] { RunGame(platform); }), 0);
  const auto& expected = machine.display().pixels();
  int differing = 0;
  for (int i = 0; i < host::kPixelCount; ++i) differing += dumped[i] != expected[i];
  EXPECT_EQ(differing, 0);

  const auto at = [&](int x, int y) { return dumped[y * kScreenWidth + x]; };
  EXPECT_EQ(at(290, 96), 15) << "left antenna";
  EXPECT_EQ(at(376, 65), 15) << "right antenna";
  EXPECT_EQ(at(639, 323), 10) << "ground to the right edge";
  EXPECT_EQ(at(47, 100), 4) << "the sight at 50, 100";
  EXPECT_EQ(at(2, 140), 15) << "the left plane's nose at 2.01, 139.58";
}

TEST_F(GameBinaryTest, AScriptedHitShowsFiftyOnTheScoreLine) {
  // Onto the left plane's path, wait with a key that moves nothing while it
  // flies under the sight, then fire.
  const std::string keys = "s" + std::string(19, '2') + std::string(15, '4') + std::string(500, '5') + " ";
  const auto result = RunBinary("--mute --speed 0", keys, dir_);
  ASSERT_EQ(result.status, 0) << result.error;
  EXPECT_NE(result.output.find("SCORE: 0 SCORE: 0 "), std::string::npos);
  EXPECT_NE(result.output.find("SCORE: 50 "), std::string::npos);
  EXPECT_EQ(result.output.find("SCORE: 100"), std::string::npos);
  EXPECT_NE(result.output.find("  BEFORE THEY TARGET YOUR BELOVED                1    2    3\r\n"),
            std::string::npos)
      << "the title's text went to the output too";
}

// A whole game through the binary is verified from the recorded games in
// demos/ (recording_binary_test.cpp), and its game-over wait on the headless
// machine (recording_test.cpp): both without its minute of real time.

// A screen dump that cannot be written: one line on the terminal (standard
// error here, standard output being a file), and status 1 after a normal end;
// a fatal end keeps its 255.
TEST_F(GameBinaryTest, ADumpThatCannotBeWrittenIsOneLineAndStatusOne) {
  const struct {
    const char* path;
    bool picture;  // without it the game ends with "File not found"
    int status;
    const char* line;
  } cases[] = {
      {"nodir/end.png", true, 1, "--dump-screen: nodir/end.png: No such file or directory"},
      {".", true, 1, "--dump-screen: .: Is a directory"},
      {"quoda/end.png", true, 1, "--dump-screen: quoda/end.png: Not a directory"},
      {"nodir/end.png", false, 255, "--dump-screen: nodir/end.png: No such file or directory"},
  };
  for (const auto& c : cases) {
    if (!c.picture) std::remove((dir_ + "/quoda").c_str());
    const auto result = RunBinary("--mute --dump-screen " + std::string(c.path), "\x1b", dir_);
    EXPECT_EQ(result.status, c.status) << c.path;
    const std::string line = std::string(c.line) + "\n";
    EXPECT_EQ(result.error.substr(0, line.size()), line) << c.path;
    EXPECT_EQ(result.error.find("--dump-screen", 1), std::string::npos) << "told once: " << result.error;
    EXPECT_EQ(result.error.find("libpng"), std::string::npos) << result.error;
    if (c.picture) {
      EXPECT_EQ(result.error, line) << "nothing else";
    }
  }
}

// Names of files, lines of the settings and bytes of a recording reach the
// terminal escaped, whichever way they get there: none can move the cursor
// or clear the line, so what the terminal shows is what the program said.
TEST_F(GameBinaryTest, WhatComesFromFilesReachesTheTerminalEscaped) {
  const std::string painted_dir = "\x1b[1mcfg";
  std::filesystem::create_directories(dir_ + "/settings/vorquoda");
  std::ofstream(dir_ + "/settings/vorquoda/settings") << "volume = \x1b[2K\rloud\n";
  std::filesystem::create_directories(dir_ + "/" + painted_dir + "/vorquoda");
  std::ofstream(dir_ + "/" + painted_dir + "/vorquoda/settings") << "broken\n";
  std::ofstream(dir_ + "/game.rec") << "vorquoda recording 1\nprogram vorquoda 1.0.0\ninput redirected\noutput "
                                       "redirected\npicture bytes 50630 fingerprint 67fee2dca3dc66c3\n"
                                       "title key \x1b[2K\rgame.rec:matches\n";
  std::filesystem::create_directories(dir_ + "/\x1b[2Khere");
  const struct {
    const char* name;
    std::string arguments;
    std::string environment;
    std::string run_in;  // below the test's folder
    std::string shown;   // on standard error
  } cases[] = {
      {"a settings line", "--mute", "XDG_CONFIG_HOME='" + dir_ + "/settings'", "",
       "/settings/vorquoda/settings:1: volume wants a percentage, a whole number from 0 to 100, not "
       "'\\x1b[2K\\x0dloud'; the line is ignored\n"},
      {"the settings file's name", "--mute", "XDG_CONFIG_HOME='" + dir_ + "/" + painted_dir + "'", "",
       "/\\x1b[1mcfg/vorquoda/settings:1: expected 'name = value', not 'broken'; the line is ignored\n"},
      {"an option", "'--\x1b[2Kmute'", "", "", "vorquoda: unknown option '--\\x1b[2Kmute' (see --help)\n"},
      {"a recording's name", "--mute --record 'no\x1b[2Kdir/game.rec'", "", "",
       "vorquoda: no\\x1b[2Kdir/game.rec: cannot be created: No such file or directory\n"},
      {"a recording's line", "--verify game.rec", "", "",
       "vorquoda: game.rec:6: '\\x1b[2K\\x0dgame.rec:matches' is not a key\n"},
      {"a dump's name", "--mute --dump-screen 'no\x1b[2Kdir/end.png'", "", "",
       "--dump-screen: no\\x1b[2Kdir/end.png: No such file or directory\n"},
      {"the folder the picture was looked for in", "--mute", "", "/\x1b[2Khere", "/\\x1b[2Khere) and in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunBinary(c.arguments, "\x1b", dir_ + c.run_in, 60, VQ_BINARY, c.environment);
    EXPECT_NE(result.error.find(c.shown), std::string::npos) << result.error;
    for (const char byte : result.error)
      EXPECT_TRUE((byte >= ' ' && byte <= '~') || byte == '\n') << "byte " << int(byte) << " in " << result.error;
  }
}

}  // namespace
}  // namespace vq
