// How the window's program starts, as a player's system meets it: what it
// starts and what it leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

using vq::testing::ScopedEnv;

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
  const std::string dir = vq::testing::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream picture(dir + "/quoda", std::ios::binary);
    picture << "666\r\n";
  }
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

}  // namespace
