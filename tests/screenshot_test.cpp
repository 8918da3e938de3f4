#include "host/posix/screenshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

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

// What happens to the screenshots' names in a folder, as inotify tells it,
// with `act` run on each event as it comes, on a thread of its own, as
// another program in the folder would.
class FolderWatch {
 public:
  using Act = std::function<void(uint32_t mask, const std::string& name)>;
  FolderWatch(const std::string& dir, uint32_t events, Act act) : act_(std::move(act)) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watch_ok_ = fd_ >= 0 && inotify_add_watch(fd_, dir.c_str(), events) >= 0 && pipe2(stop_, O_CLOEXEC) == 0;
    if (watch_ok_) thread_ = std::thread([this] { Run(); });
  }
  ~FolderWatch() { Stop(); }
  bool ok() const { return watch_ok_; }
  // Takes the events still queued, then ends the thread.
  void Stop() {
    if (!thread_.joinable()) return;
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(fd_);
  }

 private:
  void Run() {
    for (bool stopping = false;;) {
      pollfd fds[] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, stopping ? 1 : 2, stopping ? 0 : -1) <= 0) return;
      stopping = stopping || (fds[1].revents & POLLIN);
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && std::string_view(event->name).starts_with("vorquoda-")) act_(event->mask, event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
  }
  Act act_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  bool watch_ok_ = false;
  std::thread thread_;
};

// The file is opened once, when its name is claimed, and written through
// that: the path is never opened again, so nothing put there meanwhile is.
TEST(Screenshot, OpensItsFileOnceWhenItClaimsTheName) {
  const std::string dir = MakeTempDir();
  std::map<std::string, int> opens;
  // Closes are watched too, or inotify would merge two opens in a row into one.
  FolderWatch watch(dir, IN_OPEN | IN_CLOSE, [&](uint32_t mask, const std::string& name) {
    if (mask & IN_OPEN) ++opens[name];
  });
  ASSERT_TRUE(watch.ok());
  const auto pixels = Stripes();
  const ScreenshotResult result = SaveScreenshot(pixels.data(), dir, At(2026, 3, 1, 12, 0, 0));
  watch.Stop();
  ASSERT_TRUE(result.saved) << result.message;
  EXPECT_EQ(opens, (std::map<std::string, int>{{ScreenshotName(At(2026, 3, 1, 12, 0, 0), 1), 1}}));
  EXPECT_TRUE(ReadIndexedPng(result.path).read);
}

// In a folder that others can write, a racer swaps a link to one of the
// player's files in for each screenshot the moment it appears: the player's
// file is never written.
TEST(Screenshot, NeverWritesThroughALinkSwappedInForItsFile) {
  const std::string dir = MakeTempDir();
  const std::string victim = MakeTempDir() + "/notes.txt";
  std::ofstream(victim) << "the player's own notes";
  int swaps = 0;
  FolderWatch racer(dir, IN_CREATE, [&](uint32_t, const std::string& name) {
    const std::string link = dir + "/.link";
    if (symlink(victim.c_str(), link.c_str()) == 0 && rename(link.c_str(), (dir + "/" + name).c_str()) == 0) ++swaps;
  });
  ASSERT_TRUE(racer.ok());
  const auto pixels = Stripes();
  for (int round = 0; round < 20; ++round) SaveScreenshot(pixels.data(), dir, At(2026, 3, 1, 12, 0, round));
  racer.Stop();
  EXPECT_EQ(swaps, 20);
  EXPECT_TRUE(ReadWholeFile(victim) == "the player's own notes") << "the player's file was written over";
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
