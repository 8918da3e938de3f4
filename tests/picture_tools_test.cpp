// The title picture that comes with the game, and the tools that make and
// show picture files.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "game/game.h"
#include "host/posix/png_writer.h"
#include "test_support.h"

namespace vq::testing {
namespace {

int RunTool(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

const std::string kTools = VQ_TOOLS_DIR;

// The screen after the title screen paints the picture file.
std::array<uint8_t, host::kPixelCount> PaintedScreen(const std::string& picture) {
  Rig rig;
  rig.machine.files().Add("quoda", picture);
  Game game{rig.platform, GameState{}};
  rig.platform.EnterGraphicsMode();
  PaintTitlePicture(game);
  return rig.machine.display().pixels();
}

TEST(TitlePicture, CommittedFileFillsTheScreenWithCrLfLines) {
  const std::string picture = ReadWholeFile(std::string(VQ_SOURCE_DIR) + "/data/quoda");
  ASSERT_FALSE(picture.empty());
  // Every line ends in CR LF: a LF alone would join two numbers.
  for (size_t i = picture.find('\n'); i != std::string::npos; i = picture.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && picture[i - 1] == '\r') << "a LF without its CR at byte " << i;
  std::istringstream numbers(picture);
  std::vector<int> values;
  for (int v; numbers >> v;) values.push_back(v);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 666);
  EXPECT_EQ(values.size() - 1, 24337u);
  for (size_t i = 0; i + 1 < values.size(); ++i) ASSERT_TRUE(values[i] >= 0 && values[i] <= 15) << i;

  // The title paints it without a failure, down to the bottom row.
  Rig rig;
  rig.machine.files().Add("quoda", picture);
  Game game{rig.platform, GameState{}};
  rig.platform.EnterGraphicsMode();
  ASSERT_EQ(RunCatching([&] { PaintTitlePicture(game); }).kind, Ending::Returned);
  EXPECT_EQ(game.state.PictureCursor.Y.value(), 351);
}

class PictureToolsTest : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir();
};

// A screen of cells in a pattern of all sixteen colours, as a PNG.
std::string WritePatternPng(const std::string& path, std::array<uint8_t, host::kPixelCount>& screen) {
  std::string picture;
  for (int row = 0, n = 0; row < 117; ++row) {
    for (int i = 0; i < (row == 0 ? 209 : 208); ++i, ++n) {
      if (i) picture += ' ';
      picture += std::to_string((n * 7 + row) % 16);
    }
    picture += "\r\n";
  }
  picture += "666\r\n";
  screen = PaintedScreen(picture);
  std::string error;
  EXPECT_TRUE(WriteIndexedPng(path, screen.data(), host::kScreenWidth, host::kScreenHeight, error)) << error;
  return picture;
}

TEST_F(PictureToolsTest, PngToPictureAndBackGivesTheSameScreen) {
  std::array<uint8_t, host::kPixelCount> screen{};
  const std::string original = WritePatternPng(dir + "/in.png", screen);
  ASSERT_EQ(RunTool(kTools + "/picture_from_png '" + dir + "/in.png' '" + dir + "/quoda'"), 0);
  const std::string made = ReadWholeFile(dir + "/quoda");
  EXPECT_EQ(made, original);  // one row of cells per CR LF line, then the sentinel
  EXPECT_TRUE(PaintedScreen(made) == screen);

  // Shown as the title paints it: the same pixels as the game's own screen.
  ASSERT_EQ(RunTool(kTools + "/picture_to_png '" + dir + "/quoda' '" + dir + "/out.png'"), 0);
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(dir + "/expected.png", screen.data(), host::kScreenWidth, host::kScreenHeight, error));
  EXPECT_EQ(ReadWholeFile(dir + "/out.png"), ReadWholeFile(dir + "/expected.png"));
}

// A plain RGB PNG of one colour, of any size.
void WriteFlatPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr));
}

std::set<int> ColoursOf(const std::string& picture) {
  std::istringstream numbers(picture);
  std::set<int> colours;
  for (int v; numbers >> v && v != 666;) colours.insert(v);
  return colours;
}

TEST_F(PictureToolsTest, NearestColourOrAnOrderedDither) {
  // A small image is scaled over the whole grid; a grey between dark grey
  // (0x55) and light grey (0xAA) matches one of them, or mixes both.
  WriteFlatPng(dir + "/grey.png", 64, 35, 0x70, 0x70, 0x70);
  ASSERT_EQ(RunTool(kTools + "/picture_from_png '" + dir + "/grey.png' '" + dir + "/plain'"), 0);
  ASSERT_EQ(RunTool(kTools + "/picture_from_png --dither '" + dir + "/grey.png' '" + dir + "/dithered'"), 0);
  EXPECT_EQ(ColoursOf(ReadWholeFile(dir + "/plain")), (std::set<int>{8}));
  EXPECT_EQ(ColoursOf(ReadWholeFile(dir + "/dithered")), (std::set<int>{7, 8}));
  std::istringstream numbers(ReadWholeFile(dir + "/dithered"));
  int count = 0;
  for (int v; numbers >> v && v != 666;) ++count;
  EXPECT_EQ(count, 24337);
}

TEST_F(PictureToolsTest, BadInputsAreRefused) {
  std::ofstream(dir + "/not.png") << "no picture here";
  std::ofstream(dir + "/bad") << "1 2 1E39 666";
  EXPECT_EQ(RunTool(kTools + "/picture_from_png '" + dir + "/not.png' '" + dir + "/q' 2>/dev/null"), 1);
  EXPECT_EQ(RunTool(kTools + "/picture_to_png '" + dir + "/bad' '" + dir + "/o.png' 2>/dev/null"), 1);
  EXPECT_EQ(RunTool(kTools + "/picture_to_png '" + dir + "/missing' '" + dir + "/o.png' 2>/dev/null"), 1);
  EXPECT_EQ(RunTool(kTools + "/picture_to_png 2>/dev/null"), 2);
}

}  // namespace
}  // namespace vq::testing
