#include "host/screenshot.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace vq::host {
namespace {

using testing::IndexedPng;
using testing::MakeTempDir;
using testing::ReadIndexedPng;
using testing::ReadWholeFile;
using testing::ScopedEnv;

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Every colour, in stripes that differ across and down.
std::array<uint8_t, kPixelCount> Stripes() {
  std::array<uint8_t, kPixelCount> pixels{};
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) pixels[y * kScreenWidth + x] = static_cast<uint8_t>((x / 7 + y / 5) % 16);
  return pixels;
}

TEST(Screenshot, NamesCarryTheDateAndTimeAndThenANumber) {
  const struct {
    std::tm when;
    int attempt;
    const char* name;
  } cases[] = {
      {At(2026, 12, 24, 5, 7, 9), 1, "vorquoda-2026-12-24-050709.png"},
      {At(2026, 12, 24, 5, 7, 9), 2, "vorquoda-2026-12-24-050709-2.png"},
      {At(1999, 1, 1, 23, 59, 59), 17, "vorquoda-1999-01-01-235959-17.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenshotName(c.when, c.attempt), c.name);
}

// The file is a 640 x 350 PNG with the 16 colours as its palette, the pixels
// as they stand and the pixels' shape of 48 : 35 in no unit.
TEST(Screenshot, IsAnIndexedPngOfTheFrameBufferWithThePixelsShape) {
  const std::string dir = MakeTempDir();
  const auto pixels = Stripes();
  const ScreenshotResult result = SaveScreenshot(pixels.data(), dir, At(2026, 1, 2, 3, 4, 5));
  ASSERT_TRUE(result.saved) << result.message;
  EXPECT_EQ(result.path, dir + "/vorquoda-2026-01-02-030405.png");
  EXPECT_EQ(result.message, "screenshot saved as " + result.path);
  const IndexedPng png = ReadIndexedPng(result.path);
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 350);
  ASSERT_EQ(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(png.palette[i].r, DefaultPalette[i].r) << i;
    EXPECT_EQ(png.palette[i].g, DefaultPalette[i].g) << i;
    EXPECT_EQ(png.palette[i].b, DefaultPalette[i].b) << i;
  }
  EXPECT_TRUE(png.has_pixel_shape);
  EXPECT_EQ(png.per_unit_x, 48u);
  EXPECT_EQ(png.per_unit_y, 35u);
  EXPECT_EQ(png.unit, 0) << "unit unknown";
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), png.pixels.begin(), png.pixels.end()));
}

TEST(Screenshot, NeverWritesOverAFileThatIsThere) {
  const std::string dir = MakeTempDir();
  const std::tm when = At(2026, 12, 24, 6, 0, 0);
  std::ofstream(dir + "/" + ScreenshotName(when, 1)) << "mine";
  const auto pixels = Stripes();
  const ScreenshotResult second = SaveScreenshot(pixels.data(), dir + "/", when);
  const ScreenshotResult third = SaveScreenshot(pixels.data(), dir, when);
  ASSERT_TRUE(second.saved && third.saved) << second.message << third.message;
  EXPECT_EQ(second.path, dir + "/" + ScreenshotName(when, 2));
  EXPECT_EQ(third.path, dir + "/" + ScreenshotName(when, 3));
  EXPECT_EQ(ReadWholeFile(dir + "/" + ScreenshotName(when, 1)), "mine");
  EXPECT_TRUE(ReadIndexedPng(third.path).read);
}

// A folder that is not there or cannot be written: one line that says so,
// and no file left behind.
TEST(Screenshot, AFailureIsOneLineAndLeavesNothing) {
  const std::string dir = MakeTempDir();
  const auto pixels = Stripes();
  const ScreenshotResult missing = SaveScreenshot(pixels.data(), dir + "/no/such", At(2026, 1, 1, 0, 0, 0));
  EXPECT_FALSE(missing.saved);
  EXPECT_TRUE(missing.message.starts_with("screenshot not saved: " + dir + "/no/such/vorquoda-")) << missing.message;
  EXPECT_EQ(missing.message.find('\n'), std::string::npos);

  std::filesystem::create_directories(dir + "/locked");
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const ScreenshotResult locked = SaveScreenshot(pixels.data(), dir + "/locked", At(2026, 1, 1, 0, 0, 0));
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_all);
  if (getuid() != 0) {  // root writes anywhere
    EXPECT_FALSE(locked.saved);
    EXPECT_NE(locked.message.find("screenshot not saved"), std::string::npos);
  }
  const ScreenshotResult full = SaveScreenshot(pixels.data(), "/dev/full", At(2026, 1, 1, 0, 0, 0));
  EXPECT_FALSE(full.saved);
}

// The folder: the one chosen; else the desktop's pictures folder when it is
// there; else the home directory.
TEST(Screenshot, GoesToTheChosenFolderElsePicturesElseHome) {
  const std::string home = MakeTempDir();
  ScopedEnv home_env("HOME", home.c_str());
  ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ScreenshotFolder("/some/where"), "/some/where");
  EXPECT_EQ(ScreenshotFolder(""), home) << "no pictures folder set";

  std::filesystem::create_directories(home + "/.config");
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(ScreenshotFolder(""), home) << "the pictures folder is not there";
  std::filesystem::create_directories(home + "/Bilder");
  if (std::system("command -v xdg-user-dir >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdg-user-dir is not installed";
  EXPECT_EQ(ScreenshotFolder(""), home + "/Bilder");
}

}  // namespace
}  // namespace vq::host
