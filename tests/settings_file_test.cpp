/*
 * Checks where the settings are looked for, how their text is read, and how they combine with the
 * command line. The first tests call the path and reader functions directly, with the text in
 * memory and a name that the complaints start with. The rest go through ParseOptions with a real
 * file under a temporary home, writing it first and then parsing. Values land in an Options while
 * complaints are gathered separately, so the tests look at both: a bad line has to be reported and
 * still leave its option alone.
 */
#include "app/settings_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace vq {
namespace {

using testing::MakeTempDir;
using testing::ReadWholeFile;

TEST(SettingsFile, LivesInTheConfigurationFolder) {
  EXPECT_EQ(SettingsFilePath("/cfg", "/home/p"), "/cfg/vorquoda/settings");
  EXPECT_EQ(SettingsFilePath(nullptr, "/home/p"), "/home/p/.config/vorquoda/settings");
  EXPECT_EQ(SettingsFilePath("", "/home/p"), "/home/p/.config/vorquoda/settings");
  EXPECT_EQ(SettingsFilePath("relative/cfg", "/home/p"), "/home/p/.config/vorquoda/settings")
      << "a relative configuration folder is not one";
  // With no usable home either, the answer is an empty path, not one built on nothing such as
  // /.config/vorquoda/settings.
  EXPECT_EQ(SettingsFilePath(nullptr, nullptr), "");
  EXPECT_EQ(SettingsFilePath(nullptr, ""), "");
}

TEST(SettingsFile, ReadsNameValueLinesWithCommentsAndBlanks) {
  Options options;
  // The lines differ in layout: indentation, no blanks round the '=', tabs, and a carriage return
  // before the newline. The '#' after blanks ends the value true, while the one inside
  // /tmp/my#shots stays.
  const std::vector<std::string> complaints = ReadSettings(
      "# my settings\n"
      "\n"
      "  scale=3\n"
      "fullscreen = true   # big\n"
      "\tmute\t=\tfalse\r\n"
      "volume = 40\n"
      "speed = 900\n"
      "screenshot-dir = /tmp/my#shots\n"
      "volume = 60",  // the last line without its end, and the later of two wins
      "settings", options);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(complaints.empty()) << complaints.front();
  EXPECT_EQ(options.machine.scale, 3);
  EXPECT_TRUE(options.machine.fullscreen);
  EXPECT_FALSE(options.machine.mute);
  EXPECT_EQ(options.machine.volume, 60);
  EXPECT_EQ(options.platform.passes_per_second, 900);
  EXPECT_EQ(options.machine.screenshot_dir, "/tmp/my#shots") << "a '#' inside a value is part of it";
}

// Every wrong line is one complaint with the file, its number and what is
// wrong; the option keeps what it had, and the lines around it still count.
TEST(SettingsFile, EachBadLineIsOneComplaintAndTheRestStillCounts) {
  Options options;
  const std::vector<std::string> complaints = ReadSettings(
      "scale = 2\n"             // 1
      "scale = 40\n"            // 2: out of range
      "fullscreen\n"            // 3: no '='
      "loudness = 3\n"          // 4: unknown
      "= 3\n"                   // 5: no name
      "mute = yes\n"            // 6: not a switch's value
      "# fine\n"                // 7
      "volume = 70\n"           // 8
      "dump-screen = x.png\n",  // 9: not a setting
      "/cfg/settings", options);
  const struct {
    int line;
    std::string_view about;
  } expected[] = {{2, "scale wants a whole number from 1 to 16, not '40'"},
                  {3, "'fullscreen'"},
                  {4, "unknown setting 'loudness'"},
                  {5, "name"},
                  {6, "mute wants true or false, not 'yes'"},
                  {9, "dump-screen"}};
  // This has to stop the test on a mismatch, because the loop uses the same index for both lists
  // and would run past the end of the shorter one.
  ASSERT_EQ(complaints.size(), std::size(expected));
  for (size_t i = 0; i < complaints.size(); ++i) {
    const std::string& c = complaints[i];
    EXPECT_TRUE(c.starts_with("/cfg/settings:" + std::to_string(expected[i].line) + ": ")) << c;
    EXPECT_NE(c.find(expected[i].about), std::string::npos) << c;
    EXPECT_EQ(c.find('\n'), std::string::npos) << c;
  }
  EXPECT_EQ(options.machine.scale, 2);
  EXPECT_FALSE(options.machine.mute);
  EXPECT_EQ(options.machine.volume, 70);
  EXPECT_EQ(options.platform.dump_screen_path, "");
}

class SettingsFileOnDisk : public ::testing::Test {
 protected:
  void Write(const std::string& text) {
    // Creating folders that already exist is no error, so a test may call this repeatedly. Each
    // call replaces the whole text, and the temporary stream is closed at the end of its
    // statement, before any Parse reads the file.
    std::filesystem::create_directories(dir_);
    std::ofstream(path_, std::ios::binary) << text;
  }
  CommandLine Parse(std::vector<std::string_view> arguments) {
    // Cleared so that what a test sees afterwards comes from this call alone.
    complaints_.clear();
    return ParseOptions(arguments, path_, complaints_);
  }
  // Each of these three is built from the one before, and members are initialised in the order of
  // declaration, so the order must stay.
  const std::string home_ = MakeTempDir();
  const std::string dir_ = home_ + "/.config/vorquoda";
  const std::string path_ = dir_ + "/settings";
  std::vector<std::string> complaints_;
};

// The command line wins over the file, the file over the defaults, in both
// directions of every switch.
TEST_F(SettingsFileOnDisk, TheCommandLineWinsOverTheFileAndTheFileOverTheDefaults) {
  Write("fullscreen = true\nmute = false\nscale = 5\nvolume = 20\n");
  const CommandLine from_file = Parse({});
  EXPECT_TRUE(complaints_.empty());
  EXPECT_TRUE(from_file.options.machine.fullscreen);
  EXPECT_EQ(from_file.options.machine.scale, 5);
  EXPECT_EQ(from_file.options.machine.volume, 20);
  EXPECT_EQ(from_file.options.platform.passes_per_second, 1750) << "what the file leaves out keeps its default";

  // The same file is read again here; volume stays 20 because no argument names it.
  const CommandLine over = Parse({"--windowed", "--mute", "--scale", "2"});
  EXPECT_FALSE(over.options.machine.fullscreen);
  EXPECT_TRUE(over.options.machine.mute);
  EXPECT_EQ(over.options.machine.scale, 2);
  EXPECT_EQ(over.options.machine.volume, 20);

  Write("fullscreen = false\nmute = true\n");
  const CommandLine back = Parse({"--fullscreen", "--sound"});
  EXPECT_TRUE(back.options.machine.fullscreen);
  EXPECT_FALSE(back.options.machine.mute);
}

TEST_F(SettingsFileOnDisk, IsNotReadWithNoSettingsNorForHelpVersionOrVerify) {
  // Reading this file leaves two traces, a scale of 5 and one complaint. The first Parse proves
  // that both appear, so their absence below means the file was not read.
  Write("scale = 5\nbroken\n");
  EXPECT_EQ(Parse({}).options.machine.scale, 5);
  EXPECT_EQ(complaints_.size(), 1u);
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--no-settings"}, {"--help"}, {"--version"}, {"--bogus"}, {"--verify", "a.rec"}}) {
    const CommandLine c = Parse(arguments);
    EXPECT_TRUE(complaints_.empty()) << arguments[0];
    EXPECT_EQ(c.options.machine.scale, 0) << arguments[0];
  }
}

// What cannot be a settings file is one complaint and the defaults, at once:
// a folder, a pipe nobody writes to, a huge file. No file at all says nothing.
TEST_F(SettingsFileOnDisk, WhatIsNoSettingsFileIsOneComplaintAndNeverAWait) {
  EXPECT_EQ(Parse({}).action, CommandLine::Action::Play);
  EXPECT_TRUE(complaints_.empty()) << "no file: the defaults, silently";

  std::filesystem::create_directories(path_);
  EXPECT_EQ(Parse({}).action, CommandLine::Action::Play);
  ASSERT_EQ(complaints_.size(), 1u);
  EXPECT_TRUE(complaints_[0].starts_with(path_ + ": ")) << complaints_[0];
  // The name must be free again, or mkfifo would fail because it exists.
  std::filesystem::remove(path_);

  // Opening a pipe for reading normally blocks until a writer opens it, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(Parse({}).action, CommandLine::Action::Play);
  EXPECT_EQ(complaints_.size(), 1u);
  std::filesystem::remove(path_);

  // As text this is one long comment and would raise no complaint, so the single complaint shows
  // that the size, 204800 bytes, was refused.
  Write(std::string(200 * 1024, '#'));
  EXPECT_EQ(Parse({}).options.machine.scale, 0);
  EXPECT_EQ(complaints_.size(), 1u);
}

TEST_F(SettingsFileOnDisk, ReadingLeavesTheFileAndItsFolderAsTheyWere) {
  const std::string text = "scale = 3\nvolume = oops\n";
  Write(text);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  Parse({"--fullscreen", "--volume", "10"});
  EXPECT_EQ(ReadWholeFile(path_), text);
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Rewriting the same text within the same second would escape the comparison of seconds.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The empty braces make the end iterator; a count of 1 means the settings file has gained no
  // temporary or backup file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

}  // namespace
}  // namespace vq
