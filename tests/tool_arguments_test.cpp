// Every tool's command line: --help shows its usage, and no option is ever
// taken for a file name.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"

namespace vq::testing {
namespace {

// Each entry is both the program run from VQ_TOOLS_DIR and the exact word its usage and error
// lines must begin with.
const char* const kTools[] = {"aiming_player", "draw_icons",       "draw_title_picture", "explosion_demo",
                              "font_specimen", "picture_from_png", "picture_to_png"};

struct ToolRun {
  // Stays -1 when the shell did not exit normally, so it matches neither 0 nor 2.
  int status = -1;
  std::string output, error;
  std::vector<std::string> files_made;
};

// The arguments go to the shell unquoted, so it splits them: "-x out.png" reaches the tool as two
// words.
ToolRun RunTool(const std::string& tool, const std::string& arguments) {
  const std::string dir = MakeTempDir();
  // Were these files in dir, "out" and "err" would be listed in files_made and fail every check on
  // it.
  const std::string streams = MakeTempDir();  // outside the directory it runs in
  // A tool that hangs is stopped after 20 seconds; timeout then exits with 124, which fails the
  // status checks.
  const std::string command = "cd '" + dir + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 '" VQ_TOOLS_DIR "/" +
                              tool + "' " + arguments + " </dev/null >'" + streams + "/out' 2>'" + streams + "/err'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = ReadWholeFile(streams + "/out");
  run.error = ReadWholeFile(streams + "/err");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) run.files_made.push_back(entry.path().filename());
  return run;
}

TEST(ToolArguments, HelpShowsTheUsageAndWritesNothing) {
  for (const char* tool : kTools) {
    for (const char* help : {"--help", "-h", "name.png --help"}) {
      const ToolRun run = RunTool(tool, help);
      EXPECT_EQ(run.status, 0) << tool << " " << help;
      EXPECT_EQ(run.output.rfind("Usage: " + std::string(tool), 0), 0u) << tool << ": " << run.output;
      EXPECT_NE(run.output.find("--help"), std::string::npos) << tool;
      EXPECT_EQ(run.error, "") << tool;
      // The message is built only when the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(run.files_made.empty()) << tool << " " << help << " made " << run.files_made.front();
    }
  }
}

TEST(ToolArguments, AnUnknownOptionIsRefusedNeverTakenForAFile) {
  for (const char* tool : kTools) {
    // Names follow some of the options, so a tool that merely skipped the option would go on and
    // show up in files_made.
    for (const char* arguments : {"--bogus", "-x out.png", "--bogus a b", "-o a.png b.png"}) {
      const ToolRun run = RunTool(tool, arguments);
      EXPECT_EQ(run.status, 2) << tool << " " << arguments;
      EXPECT_EQ(run.output, "") << tool;
      // The first newline must also be the last character. With no output both sides are npos and
      // this passes; the prefix check below then fails.
      EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << tool << ": one line, not " << run.error;
      EXPECT_EQ(run.error.rfind(std::string(tool) + ": ", 0), 0u) << run.error;
      EXPECT_TRUE(run.files_made.empty()) << tool << " " << arguments;
    }
  }
}

TEST(ToolArguments, AfterADoubleDashANameMayBeginWithADash) {
  const ToolRun run = RunTool("font_specimen", "-- -specimen.png");
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.files_made, std::vector<std::string>{"-specimen.png"});
  EXPECT_EQ(RunTool("font_specimen", "a.png b.png").status, 2) << "too many names";
  EXPECT_EQ(RunTool("picture_to_png", "only-one").status, 2) << "too few names";
  EXPECT_EQ(RunTool("aiming_player", "many").status, 2) << "hits are a number";
}

}  // namespace
}  // namespace vq::testing
