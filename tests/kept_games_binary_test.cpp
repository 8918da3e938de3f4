// The built game keeps the games played in its window, with both streams
// on the console, on SDL's dummy drivers: where it keeps them, what it
// keeps when it is ended or killed, and what it does when it cannot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace vq::testing {
namespace {

using namespace std::chrono_literals;

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class KeptGamesBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    std::ofstream(dir_ + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  }

  // The game in its window with both streams on the console (the null
  // device), its errors in "err"; `settings` go into its environment.
  pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& settings = {}) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int error = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary(arguments, dir_, null, null, error, settings);
    close(null);
    close(error);
    return pid;
  }

  // Waits up to 10 s for `ready`.
  static bool Await(const std::function<bool()>& ready) {
    for (int i = 0; i < 200; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return ready();
  }

  std::string Folder() const { return dir_ + "/.local/share/vorquoda/games"; }
  // The one game kept in `folder`, once it waits at the title.
  std::string AwaitKeptAtTitle(const std::string& folder) {
    std::string path;
    Await([&] {
      const std::vector<std::string> names = FilesIn(folder);
      if (names.size() != 1) return false;
      path = folder + "/" + names[0];
      return ReadWholeFile(path).find("\npicture ") != std::string::npos;
    });
    return path;
  }

  std::string dir_;
};

// A game ended from outside is kept whole; one killed is kept up to its
// last line, and says so when asked, as a recording cut short.
TEST_F(KeptGamesBinaryTest, AGameInTheWindowIsKeptWholeOrCutShort) {
  const struct {
    const char* name;
    std::string data_home;  // XDG_DATA_HOME, relative to the home; empty: unset
    std::string folder;     // relative to the home
    int signal;
    std::function<void(const std::string& path, const std::string& dir)> check;
  } cases[] = {
      {"ended by a signal, kept under the home", "", "/.local/share/vorquoda/games", SIGTERM,
       [](const std::string& path, const std::string& dir) {
         EXPECT_NE(ReadWholeFile(path).find("\ntitle end quit at "), std::string::npos);
         const ProcessResult verified = RunBinary("--verify '" + path + "'", "", dir);
         EXPECT_EQ(verified.status, 0) << verified.output << verified.error;
         EXPECT_NE(verified.output.find("matches the recording"), std::string::npos) << verified.output;
         const ProcessResult scores = RunBinary("--scores", "", dir);
         EXPECT_EQ(scores.status, 0) << scores.error;
         EXPECT_NE(scores.output.find("   1          0  "), std::string::npos) << scores.output;
         EXPECT_NE(scores.output.find("  live      " + path + "\n"), std::string::npos) << scores.output;
       }},
      {"killed, kept in the data home", "/data", "/data/vorquoda/games", SIGKILL,
       [](const std::string& path, const std::string& dir) {
         EXPECT_EQ(ReadWholeFile(path).find("closing"), std::string::npos);
         const ProcessResult info = RunBinary("--info '" + path + "'", "", dir);
         EXPECT_EQ(info.status, 0) << info.error;
         EXPECT_NE(info.output.find("\nended: cut short"), std::string::npos) << info.output;
         EXPECT_NE(info.output.find("\nkeys: from a person"), std::string::npos) << info.output;
         const ProcessResult verified = RunBinary("--verify '" + path + "'", "", dir);
         EXPECT_EQ(verified.status, 2);
         EXPECT_NE(verified.error.find("the recording was cut short"), std::string::npos) << verified.error;
         // Not a game that verifies: no place in the hall of fame.
         const ProcessResult scores = RunBinary("--scores", "", dir, 60, VQ_BINARY, "XDG_DATA_HOME=" + dir + "/data");
         EXPECT_NE(scores.output.find("No kept game that verifies yet"), std::string::npos) << scores.output;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<std::string> settings;
    if (!c.data_home.empty()) settings.push_back("XDG_DATA_HOME=" + dir_ + c.data_home);
    const pid_t pid = Start({"--mute"}, settings);
    const std::string path = AwaitKeptAtTitle(dir_ + c.folder);
    ASSERT_FALSE(path.empty()) << FilesIn(dir_ + c.folder).size() << " games kept";
    kill(pid, c.signal);
    const std::optional<int> status = WaitForExit(pid, 10);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.signal == SIGKILL ? -1 : 0);
    EXPECT_EQ(ReadWholeFile(dir_ + "/err"), "");
    c.check(path, dir_);
  }
}

// Nothing is kept when the player says so, or when the keys come from a
// stream; a folder that cannot be made is one line, and the game plays on.
TEST_F(KeptGamesBinaryTest, NothingIsKeptWhenAskedOrWhereItCannotBe) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string settings_file;
    std::string data_home;  // relative to the home; empty: the default
    std::string error;      // a line the game says
  } cases[] = {
      {"--no-keep", {"--mute", "--no-keep"}, "", "", ""},
      {"keep-games = false", {"--mute"}, "keep-games = false\n", "", ""},
      {"a folder that cannot be made", {"--mute"}, "", "/a-file/data", "vorquoda: games are not kept: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::ofstream(dir_ + "/a-file") << "not a folder";
    if (!c.settings_file.empty()) {
      std::filesystem::create_directories(dir_ + "/.config/vorquoda");
      std::ofstream(dir_ + "/.config/vorquoda/settings") << c.settings_file;
    }
    std::vector<std::string> settings;
    if (!c.data_home.empty()) settings.push_back("XDG_DATA_HOME=" + dir_ + c.data_home);
    const pid_t pid = Start(c.arguments, settings);
    if (c.error.empty()) {
      std::this_thread::sleep_for(1500ms);  // at its title by then, as the game kept above is
    } else {
      EXPECT_TRUE(Await([&] { return !ReadWholeFile(dir_ + "/err").empty(); }));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 10), 0) << "the game played on and ended as asked";
    EXPECT_EQ(FilesIn(dir_ + "/.local/share").size(), 0u);
    const std::string error = ReadWholeFile(dir_ + "/err");
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
  }
  // Keys from a stream: the game as ever, nothing kept.
  SetUp();
  const ProcessResult piped = RunBinary("--mute", "s" + std::string(100, '5'), dir_);
  EXPECT_EQ(piped.status, 0) << piped.error;
  EXPECT_EQ(FilesIn(dir_ + "/.local/share").size(), 0u);
}

// A folder with no room left: the game plays on, says so in one line, and
// leaves no empty file behind.
TEST_F(KeptGamesBinaryTest, AFullFolderIsOneLineAndTheGamePlaysOn) {
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data);
  if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::filesystem::create_directories(data + "/vorquoda/games");
  {
    std::ofstream filler(data + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 8 && filler; ++i) filler << block << std::flush;
  }
  const pid_t pid = Start({"--mute"}, {"XDG_DATA_HOME=" + data});
  std::this_thread::sleep_for(1500ms);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, 10), 0);
  const std::string error = ReadWholeFile(dir_ + "/err");
  EXPECT_NE(error.find("the game could not be kept: the folder is full or cannot be written"), std::string::npos)
      << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(FilesIn(data + "/vorquoda/games").size(), 0u);
  umount(data.c_str());
}

}  // namespace
}  // namespace vq::testing
