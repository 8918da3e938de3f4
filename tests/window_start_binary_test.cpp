// How the window's program starts, as a player's system meets it: what it
// starts and what it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "own_x_server.h"
#include "test_support.h"
// Last: Xlib's macros would clash with names above.
#include "other_x_client.h"

namespace {

using vq::testing::ScopedEnv;

// A folder of the test's own, with a title picture of no cells: the title
// comes at once.
std::string DirWithAnEmptyPicture() {
  const std::string dir = vq::testing::MakeTempDir();
  std::ofstream(dir + "/quoda", std::ios::binary) << "666\r\n";
  return dir;
}

// Without a session bus, the bus library would start dbus-launch to make
// one for the display, at every start. A dbus-launch of the test's own, on
// the path, tells whether it was started; the display named needs no
// server, since the bus library only looks at the name before starting it.
struct BusCase {
  const char* name;
  const char* bus_address;  // nullptr: none named
  bool launched;
};

class WindowStartBus : public ::testing::TestWithParam<BusCase> {};

TEST_P(WindowStartBus, StartsNoBusOfItsOwnAndLeavesANamedOneToTheBusLibrary) {
  const BusCase& c = GetParam();
  const std::string dir = DirWithAnEmptyPicture();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);  // a runtime folder with no bus in it
  const std::string launcher = dir + "/bin/dbus-launch";
  {
    std::ofstream script(launcher);
    script << "#!/bin/sh\ntouch '" << dir << "/launched'\nexit 1\n";
  }
  ASSERT_EQ(chmod(launcher.c_str(), 0700), 0);
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus_address);
  ScopedEnv runtime("XDG_RUNTIME_DIR", (dir + "/run").c_str());
  ScopedEnv display("DISPLAY", ":999");
  const std::string path = dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv search("PATH", path.c_str());

  const auto result = vq::testing::RunBinary("--mute", "\x1b", dir, 30);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(access((dir + "/launched").c_str(), F_OK) == 0, c.launched) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowStartBus,
                         ::testing::Values(BusCase{"no bus anywhere", nullptr, false},
                                           BusCase{"a bus to launch, named", "autolaunch:", true}),
                         [](const auto& info) { return std::string(info.param.bus_address ? "Named" : "None"); });

// The window takes keys, never text: its input method reads no table of
// compose sequences, neither the locale's nor the player's own
// (~/.XCompose, here a pipe that tells when it is opened).
TEST(WindowStart, ReadsNoTableOfComposeSequences) {
  vq::testing::OwnXServer x;
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  const std::string dir = DirWithAnEmptyPicture();
  const std::string table = dir + "/.XCompose";
  ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
  std::atomic<bool> opened{false};
  std::thread reader_watch([&] {
    const int fd = open(table.c_str(), O_WRONLY);  // until a reader comes, or the test's own below
    opened.store(fd >= 0);
    if (fd >= 0) close(fd);  // an empty table
  });
  ScopedEnv composed("XCOMPOSEFILE", nullptr);
  const auto result = vq::testing::RunBinary("--mute", "\x1b", dir, 30, VQ_BINARY,
                                             "SDL_VIDEODRIVER=x11 DISPLAY=" + x.name());
  const bool read_by_game = opened.load();
  const int own = open(table.c_str(), O_RDONLY | O_NONBLOCK);  // ends the watch's wait if it still waits
  reader_watch.join();
  if (own >= 0) close(own);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_FALSE(read_by_game);
}

// The icon is drawn while SDL starts: the window shows it all the same, as
// the window manager reads it (_NET_WM_ICON: width, height, then the
// pixels), 64 x 64 and not blank.
TEST(WindowStart, TheWindowCarriesTheGamesIcon) {
  vq::testing::OwnXServer x;
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  const std::string dir = DirWithAnEmptyPicture();
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = vq::testing::StartBinary({"--mute"}, dir, input, -1, -1,
                                             {"SDL_VIDEODRIVER=x11", "DISPLAY=" + x.name()});
  close(input);
  vq::testing::OtherClient other(x.name());
  const std::optional<Window> window = other.WaitForGameWindow(std::chrono::seconds(20));
  std::vector<unsigned long> icon;
  if (::Display* display = XOpenDisplay(x.name().c_str())) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (window && XGetWindowProperty(display, *window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                                     False, AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      icon.assign(values, values + items);
    }
    if (data) XFree(data);
    XCloseDisplay(display);
  }
  kill(pid, SIGTERM);
  EXPECT_TRUE(vq::testing::WaitForExit(pid, 30).has_value());
  ASSERT_TRUE(window.has_value());
  ASSERT_EQ(icon.size(), 2u + 64 * 64);
  EXPECT_EQ(icon[0], 64u);
  EXPECT_EQ(icon[1], 64u);
  EXPECT_TRUE(std::any_of(icon.begin() + 2, icon.end(), [](unsigned long p) { return (p & 0xffffff) != 0; }));
}

// What the dynamic loader tells of the shared libraries it loads while
// `binary` says its version.
std::string LoadedLibraries(const std::string& binary) {
  const std::string dir = vq::testing::MakeTempDir();
  const auto result = vq::testing::RunBinary("--version", "", dir, 30, binary, "LD_DEBUG=libs");
  EXPECT_EQ(result.status, 0) << result.error;
  return result.error;
}

bool LoadsTheHttpClient(const std::string& loaded) {
  return loaded.find("libcpp-httplib") != std::string::npos || loaded.find("libssl") != std::string::npos ||
         loaded.find("libcrypto") != std::string::npos || loaded.find("libbrotli") != std::string::npos;
}

// Only --submit needs the HTTP client, and its TLS and compression
// libraries: the program players start and the window's load none of them
// at every start; the submitting program beside the window's has them.
TEST(WindowStart, OnlyTheSubmittingProgramLoadsTheHttpClient) {
  const std::string front = LoadedLibraries(VQ_BINARY);
  ASSERT_NE(front.find("libc.so"), std::string::npos) << front;
  EXPECT_FALSE(LoadsTheHttpClient(front)) << front;
  const std::string window = LoadedLibraries(VQ_WINDOW_BINARY);
  ASSERT_NE(window.find("libSDL2"), std::string::npos) << window;
  EXPECT_FALSE(LoadsTheHttpClient(window)) << window;
  const std::string submit =
      LoadedLibraries(std::filesystem::path(VQ_WINDOW_BINARY).parent_path() / "vorquoda-submit");
  EXPECT_TRUE(LoadsTheHttpClient(submit)) << submit;
  EXPECT_EQ(submit.find("libSDL2"), std::string::npos) << submit;
}

// --submit reaches the submitting program, with the same arguments and
// streams, from the program players start and from the window's alike; a
// file that is not there is its one line, and the game was not judged.
// Without it, --submit is one line that says where it was looked for.
TEST(WindowStart, SubmittingRunsInTheSubmittingProgramOrSaysItIsMissing) {
  const std::string dir = vq::testing::MakeTempDir();
  for (const std::string binary : {VQ_BINARY, VQ_WINDOW_BINARY}) {
    const auto sent = vq::testing::RunBinary("--submit missing.rec --board http://127.0.0.1:9 --name tester", "",
                                             dir, 30, binary, "LD_DEBUG=libs");
    EXPECT_EQ(sent.status, 2) << binary << ": " << sent.error;
    EXPECT_NE(sent.error.find("vorquoda: missing.rec: No such file or directory\n"), std::string::npos)
        << binary << ": " << sent.error;
    EXPECT_NE(sent.error.find("libcpp-httplib"), std::string::npos) << "the submitting program ran: " << sent.error;
  }
  const std::string root = vq::testing::MakeTempDir();
  std::filesystem::create_directories(root + "/bin");
  std::filesystem::copy_file(VQ_BINARY, root + "/bin/vorquoda");
  const auto alone = vq::testing::RunBinary("--submit missing.rec --board http://127.0.0.1:9 --name tester", "",
                                            root, 30, root + "/bin/vorquoda");
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.error.rfind("vorquoda: the submitting program is not installed: there is no " + root, 0), 0u)
      << alone.error;
  EXPECT_EQ(std::count(alone.error.begin(), alone.error.end(), '\n'), 1) << alone.error;
}

}  // namespace
