// Where the title picture is found: the current directory first, the
// installed data directory only when the current directory has no such file.
#include "host/posix/installed_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "host/headless/headless_machine.h"
#include "test_support.h"

namespace vq::host {
namespace {

constexpr const char* kDataDir = "/usr/share/games/vorquoda";

// Reads up to 64 bytes at a time until a read gives 0; only the n bytes just read are appended,
// not leftovers in the buffer.
std::string ReadAll(File& file) {
  std::string text;
  uint8_t buffer[64];
  FileError error = FileError::None;
  while (const size_t n = file.Read(buffer, error)) text.append(reinterpret_cast<char*>(buffer), n);
  return text;
}

struct LookupCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* what;
  std::function<void(MemoryFileSystem&)> files;
  std::string data_dir;
  std::string name;
  FileError error;          // None: opened
  std::string contents;     // of the file opened
  bool explained;           // a line for the terminal afterwards
};

class InstalledDataLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(InstalledDataLookup, OpensOrFailsAsItShould) {
  const LookupCase& c = GetParam();
  MemoryFileSystem base;
  c.files(base);
  InstalledDataFiles files(base, c.data_dir);
  // Starts at a value no case expects, so a lookup that leaves the error unset fails even where
  // the file opens.
  FileError error = FileError::DeviceError;
  std::unique_ptr<File> file = files.OpenForReading(c.name, error);
  EXPECT_EQ(error, c.error);
  ASSERT_EQ(file != nullptr, c.error == FileError::None);
  if (file) {
    EXPECT_EQ(ReadAll(*file), c.contents);
  }
  // Asked after the lookup, since the note tells how that one went. A plain name found in no place
  // has a note; "sub/quoda" gives NotFound too, but no note.
  EXPECT_EQ(files.MissingFileNote().has_value(), c.explained);
}

const std::string kInstalled = std::string(kDataDir) + "/quoda";

// The data directory is tried only after NotFound for a name without a directory. AccessDenied or
// PathNotFound from the current directory is the final answer, and an empty data_dir leaves one
// place to look.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledDataLookup,
    ::testing::Values(
        LookupCase{"TheCurrentDirectoryComesFirst",
                   [](MemoryFileSystem& f) { f.Add("quoda", "here"), f.Add(kInstalled, "installed"); }, kDataDir,
                   "quoda", FileError::None, "here", false},
        LookupCase{"TheInstalledFileWhenNoneIsHere", [](MemoryFileSystem& f) { f.Add(kInstalled, "installed"); },
                   kDataDir, "quoda", FileError::None, "installed", false},
        LookupCase{"AFileHereThatCannotBeOpenedIsNotPassedOver",
                   [](MemoryFileSystem& f) {
                     // The installed copy can be opened, so a lookup that went on past the denied
                     // file would show as None and "installed" instead of AccessDenied.
                     f.Add("quoda", "here"), f.FailOpen("quoda", FileError::AccessDenied);
                     f.Add(kInstalled, "installed");
                   },
                   kDataDir, "quoda", FileError::AccessDenied, "", false},
        LookupCase{"AMissingDirectoryOnTheWayIsNotPassedOver",
                   [](MemoryFileSystem& f) {
                     // No file is added under "sub"; the failure set here stands for the missing
                     // folder, and PathNotFound must not be treated like NotFound.
                     f.FailOpen("sub/quoda", FileError::PathNotFound);
                     f.Add(kInstalled, "installed");
                   },
                   kDataDir, "sub/quoda", FileError::PathNotFound, "", false},
        LookupCase{"ANameWithADirectoryIsNotLookedForElsewhere",
                   [](MemoryFileSystem& f) { f.Add(std::string(kDataDir) + "/sub/quoda", "installed"); }, kDataDir,
                   "sub/quoda", FileError::NotFound, "", false},
        LookupCase{"AnInstalledFileThatCannotBeOpenedIsReportedAsThat",
                   [](MemoryFileSystem& f) {
                     // The first place gives NotFound and the second AccessDenied: the later error
                     // is the one reported, and as the file does exist there is no note.
                     f.Add(kInstalled, "installed"), f.FailOpen(kInstalled, FileError::AccessDenied);
                   },
                   kDataDir, "quoda", FileError::AccessDenied, "", false},
        LookupCase{"NeitherPlaceHasItFileNotFound", [](MemoryFileSystem&) {}, kDataDir, "quoda",
                   FileError::NotFound, "", true},
        LookupCase{"NoInstallationFoundOnlyTheCurrentDirectory", [](MemoryFileSystem& f) { f.Add(kInstalled, "x"); },
                   "", "quoda", FileError::NotFound, "", true}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.what); });

TEST(InstalledDataNote, SaysWhatWasLookedForWhereAndHowToStart) {
  MemoryFileSystem base;
  // With the slash at the end, the note must still have ";" straight after the directory's name:
  // "vorquoda/;" would not match below.
  InstalledDataFiles files(base, std::string(kDataDir) + "/");
  FileError error{};
  files.OpenForReading("quoda", error);
  const std::optional<std::string> note = files.MissingFileNote();
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("'quoda'"), std::string::npos) << *note;
  // The files are in memory, but the note names the real working directory of the test process.
  EXPECT_NE(note->find(std::filesystem::current_path().string()), std::string::npos) << *note;
  EXPECT_NE(note->find(std::string(kDataDir) + ";"), std::string::npos) << "one slash at the end: " << *note;
  EXPECT_NE(note->find("start vorquoda"), std::string::npos) << *note;
  EXPECT_EQ(note->find('\n'), std::string::npos) << "one line";

  // Found at last: nothing more to explain.
  base.Add("quoda", "here");
  // The same object is asked again: a lookup that succeeds clears the note left by the failed one.
  EXPECT_TRUE(files.OpenForReading("quoda", error));
  EXPECT_FALSE(files.MissingFileNote());
}

// The built programs, copied into an installation tree of their own: they
// find the title picture relative to where they lie, wherever the tree is.
class RelocatedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeTempDir();
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(data_dir());
    fs::copy_file(VQ_BINARY, binary());
    // and the window's program at its place from there
    const fs::path window = fs::path(root_) / "bin" / VQ_WINDOW_FROM_BINDIR;
    fs::create_directories(window.parent_path());
    fs::copy_file(VQ_WINDOW_BINARY, window);
    fs::copy_file(VQ_SOURCE_DIR "/data/quoda", data_dir() + "/quoda");
    play_dir_ = testing::MakeTempDir();
  }
  std::string binary() const { return root_ + "/bin/vorquoda"; }
  std::string data_dir() const {
    // Normalizing works on the text alone, so the folder need not exist yet. A relative part of
    // "../share/x" would give root_ + "/share/x", without "bin/..". The last test expects this
    // very text in the program's message.
    return (std::filesystem::path(root_) / "bin" / VQ_DATA_FROM_BINDIR).lexically_normal().string();
  }
  std::string root_;
  std::string play_dir_;
};

TEST_F(RelocatedProgram, ShowsTheInstalledTitlePictureFromAnEmptyDirectory) {
  // Nothing lies in play_dir_, so the picture can only come from the copied tree; the Esc in the
  // input ends the program.
  const auto result = testing::RunBinary("--mute --dump-screen title.png", "\x1b", play_dir_, 60, binary());
  ASSERT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.error, "");
  // The same picture as the game paints from the file in the current directory.
  const std::string here = testing::MakeTempDir();
  std::filesystem::copy_file(VQ_SOURCE_DIR "/data/quoda", here + "/quoda");
  const auto local = testing::RunBinary("--mute --dump-screen title.png", "\x1b", here);
  ASSERT_EQ(local.status, 0) << local.error;
  const std::string dumped = testing::ReadWholeFile(play_dir_ + "/title.png");
  // Two empty dumps would compare equal below, so emptiness is ruled out first.
  EXPECT_FALSE(dumped.empty());
  EXPECT_EQ(dumped, testing::ReadWholeFile(here + "/title.png"));
}

TEST_F(RelocatedProgram, APictureInTheCurrentDirectoryIsTakenFirst) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program starts. Its name is in capitals, so finding it as "quoda" must not depend on case.
  std::ofstream(play_dir_ + "/QUODA") << "not a number\r\n";
  const auto result = testing::RunBinary("--mute", "\x1b", play_dir_, 60, binary());
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.output.find("File not found"), std::string::npos) << result.output;
  // The installed picture is a good one, so a runtime error shows that the file in the current
  // directory was read.
  EXPECT_NE(result.output.find(" in module VORQUODA at address "), std::string::npos) << result.output;
}

TEST_F(RelocatedProgram, WithoutItsDataItIsFileNotFoundAndTheTerminalIsTold) {
  std::filesystem::remove_all(data_dir());
  const auto result = testing::RunBinary("--mute", "\x1b", play_dir_, 60, binary());
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.output.find("File not found in module VORQUODA at address "), 2u) << result.output;
  EXPECT_EQ(result.output.find("looked for"), std::string::npos) << "nothing more in the output";
  EXPECT_NE(result.error.find("'quoda' was looked for in the current directory (" + play_dir_ + ") and in " +
                              data_dir() + ";"),
            std::string::npos)
      << result.error;
  EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
}

}  // namespace
}  // namespace vq::host
