// How the program ends: the fatal report and its prompt, the silent end, and
// the state the machine is left in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "game/game.h"
#include "host/posix/png_writer.h"
#include "platform/program_end.h"
#include "test_support.h"

namespace vq::testing {
namespace {

using std::chrono::milliseconds;

const std::string kPrompt = "Press any key to return to system";

// Takes the address from FormatLocation itself, so a test using it proves which site was reported;
// the shape of an address is checked separately by pattern.
std::string Report(std::string_view message, CallSite site) {
  return std::string(message) + " in module VORQUODA at address " + FormatLocation(site);
}

// Runs the whole game from its title screen until the program ends.
int RunWholeGame(Rig& rig) {
  // A rig with no file named quoda fails in the title screen and returns 255, which several tests
  // below use as their plain failure.
  return RunUntilEnd(rig.platform, [&] { RunGame(rig.platform); });
}

// The site the game's failure was reported at.
CallSite FailingSite(Rig& rig) {
  // Runs the title screen alone and catches its failure as a value, before the program's end can
  // report it. Tests that go on to run the whole game do that in a second rig.
  Game game{rig.platform, GameState{}};
  return RunCatching([&] { RunTitleScreen(game); }).site;
}

TEST(ProgramEnd, ReportLineNamesTheFailureModuleAndPlace) {
  const CallSite site{"game/title_screen.cpp", 42};
  EXPECT_EQ(ReportLine({ErrorCode::FileNotFound, site}),
            "File not found in module VORQUODA at address " + FormatLocation(site));
  // No message belongs to code 99, so the general wording must take its place; 21 is the length of
  // the expected text.
  EXPECT_EQ(ReportLine({static_cast<ErrorCode>(99), site}).substr(0, 21), "Unprintable error in ");
  EXPECT_TRUE(std::regex_match(FormatLocation(site), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
  // A default site, with no file or line filled in, must still give a well-formed address.
  EXPECT_TRUE(std::regex_match(FormatLocation(CallSite{}), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

TEST(ProgramEnd, CallSitesOfTheGameHaveTheirOwnLocations) {
  const char* files[] = {"/src/game/title_screen.cpp", "/src/game/firing.cpp", "/src/game/sight.cpp",
                         "/src/game/planes.cpp", "/src/game/play_field.cpp", "/src/game/explosion.cpp",
                         "/src/game/tower_strike.cpp", "/src/game/game_flow.cpp"};
  std::set<std::string> seen;
  int sites = 0;
  for (const char* file : files) {
    for (uint32_t line = 1; line <= 400; ++line, ++sites) seen.insert(FormatLocation({file, line}));
  }
  // Eight files of 400 lines give 3200 sites, and the set reaches that size only if no two of them
  // share an address.
  EXPECT_EQ(seen.size(), static_cast<size_t>(sites));

  // And the title screen's open and read, as the game reaches them.
  Rig missing;
  Rig empty;
  empty.machine.files().Add("quoda", "");
  EXPECT_NE(FormatLocation(FailingSite(missing)), FormatLocation(FailingSite(empty)));
}

// Each failure the picture file can meet on a host, as the player sees it
// with standard output redirected: the report's bytes and status 255.
struct FailureRow {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Called once for each of two rigs, so it has to set up the same failure each time.
  std::function<void(host::MemoryFileSystem&)> make_file;
  std::string_view message;
};

class FailureRowsTest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(FailureRowsTest, ReportAndStatus) {
  Rig site_rig;
  GetParam().make_file(site_rig.machine.files());
  // The expected address comes from a separate run over the same file, so no address is written
  // into the table.
  const CallSite site = FailingSite(site_rig);

  Rig rig;
  rig.machine.console().output_redirected = true;
  GetParam().make_file(rig.machine.files());
  EXPECT_EQ(RunWholeGame(rig), 255);
  // The whole output is compared: a line end, the report and a line end, with no room for a prompt
  // or a second report.
  EXPECT_EQ(rig.machine.console().output, "\r\n" + Report(GetParam().message, site) + "\r\n");
  EXPECT_EQ(rig.machine.files().open_files(), 0);
  EXPECT_FALSE(rig.machine.display().IsOpen());
}

// The two numeric Overflow rows fail at different limits. 40000 fits a Real but not the integer it
// is rounded to, while 1E39 is already beyond single precision, whose largest value is about
// 3.4E38.
INSTANTIATE_TEST_SUITE_P(
    ProgramEnd, FailureRowsTest,
    ::testing::Values(
        FailureRow{"Missing", [](host::MemoryFileSystem&) {}, "File not found"},
        FailureRow{"NoSentinel", [](auto& f) { f.Add("quoda", "1 2 3\r\n"); }, "Input past end of file"},
        FailureRow{"Empty", [](auto& f) { f.Add("quoda", ""); }, "Input past end of file"},
        FailureRow{"RoundsOutOfRange", [](auto& f) { f.Add("quoda", "1 40000 666"); }, "Overflow"},
        FailureRow{"TooLargeForReal", [](auto& f) { f.Add("quoda", "1E39 666"); }, "Overflow"},
        FailureRow{"TypeMarkFails", [](auto& f) { f.Add("quoda", "1.5% 666"); }, "Type mismatch"},
        FailureRow{"IsADirectory",
                   [](auto& f) {
                     // A file whose opening is refused plays the directory here; a real directory
                     // is tried with the program itself further down.
                     f.Add("quoda", "");
                     f.FailOpen("quoda", host::FileError::AccessDenied);
                   },
                   "Path/File access error"},
        FailureRow{"ReadFails",
                   [](auto& f) {
                     // A number of 1000 digits would overflow if it were ever converted. Expecting
                     // the device error shows that the failed read is reported first.
                     f.Add("quoda", std::string(1000, '1') + " 666");
                     f.FailRead("quoda", host::FileError::DeviceError, 512);
                   },
                   "Device I/O error"},
        FailureRow{"Locked",
                   [](auto& f) {
                     // The sentinel alone is a picture that reads without error, so only the
                     // refused opening can cause this failure.
                     f.Add("quoda", "666");
                     f.FailOpen("quoda", host::FileError::SharingViolation);
                   },
                   "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramEnd, RedirectedOutputHasNoPromptAndNoWait) {
  Rig rig;
  rig.machine.console().output_redirected = true;
  // This key must stay untouched: one key still pending and a clock still at zero show that the
  // program neither paused nor waited.
  rig.machine.keyboard().PressAt(milliseconds(500), {'x', 0});
  EXPECT_EQ(RunWholeGame(rig), 255);
  EXPECT_EQ(rig.machine.console().output.find(kPrompt), std::string::npos);
  EXPECT_EQ(rig.machine.clock().Now(), host::Time::zero());
  EXPECT_EQ(rig.machine.keyboard().pending(), 1u);
  EXPECT_EQ(rig.machine.console().terminal, "");  // the stream has the report already
}

TEST(ProgramEnd, RedirectedInputHasNoPrompt) {
  Rig rig;
  // Only input is redirected, so the report goes to the screen and the output stays empty. The
  // clock at zero shows that no key was waited for.
  rig.machine.console().input_redirected = true;
  EXPECT_EQ(RunWholeGame(rig), 255);
  EXPECT_EQ(rig.machine.clock().Now(), host::Time::zero());
  EXPECT_EQ(rig.machine.console().output, "");
  // The report was on the screen, which is gone: the terminal is told.
  EXPECT_EQ(rig.machine.console().terminal.find("File not found in module VORQUODA"), 0u);
}

// The picture a failure leaves on the screen: the report on the line below
// the cursor, one empty line, the prompt.
std::array<uint8_t, host::kPixelCount> ScreenWithReport(const std::string& line) {
  // Builds the expected screen with the same text calls in a new rig. Nothing else is painted,
  // which suits only a failure that comes before any of the picture is drawn, such as a missing
  // file.
  Rig rig;
  Platform& p = rig.platform;
  p.EnterGraphicsMode();
  p.text().LineEnd();
  p.PrintText(line);
  p.text().LineEnd();
  p.text().LineEnd();
  p.PrintText(kPrompt);
  return rig.machine.display().pixels();
}

TEST(ProgramEnd, PromptOnTheScreenWaitsForAKeyAfterItsPause) {
  Rig site_rig;
  const std::string line = Report("File not found", FailingSite(site_rig));

  Rig rig;
  auto& keys = rig.machine.keyboard();
  keys.PressAt(milliseconds(0), {'a', 0});    // before the prompt
  keys.PressAt(milliseconds(150), {'b', 0});  // during its pause
  keys.PressAt(milliseconds(1000), {0, 0x48});  // ends the wait: an extended key
  keys.PressAt(milliseconds(5000), {'c', 0});
  EXPECT_EQ(RunWholeGame(rig), 255);

  // Stopping at exactly 1000 means the keys at 0 and 150 were dropped and the extended key was
  // accepted; the one left pending is that of 5000.
  EXPECT_EQ(rig.machine.clock().Now(), milliseconds(1000));
  EXPECT_EQ(keys.pending(), 1u);  // the later key is still to come
  // The headless display still gives its last pixels after it has been closed, so they can be
  // compared once the program has ended.
  EXPECT_TRUE(rig.machine.display().pixels() == ScreenWithReport(line));
  EXPECT_FALSE(rig.machine.display().IsOpen());
  EXPECT_EQ(rig.machine.console().output, "");
  // The terminal gets the report alone, since by then the prompt has been answered.
  EXPECT_EQ(rig.machine.console().terminal, line + "\n");
}

TEST(ProgramEnd, PromptPausesAboutAFifthOfASecond) {
  Rig rig;
  rig.machine.keyboard().PressAt(milliseconds(100), {'a', 0});  // taken by the discard
  EXPECT_EQ(RunWholeGame(rig), 255);  // no key ever comes: the wait ends with the window
  // With no key left to come, the wait itself adds no time, so the clock shows the length of the
  // pause. The bounds leave 50 ms either way around 200.
  EXPECT_GE(rig.machine.clock().Now(), milliseconds(150));
  EXPECT_LE(rig.machine.clock().Now(), milliseconds(250));
  EXPECT_EQ(rig.machine.keyboard().pending(), 0u);
}

TEST(ProgramEnd, WithoutAWindowTheTerminalHasReportAndPrompt) {
  // Without a display the game fails before it looks for its picture: no file is added here, yet
  // the report is not "File not found".
  host::HeadlessMachine machine(/*display_available=*/false);
  machine.console().has_terminal = true;
  Platform platform(machine, {.passes_per_second = 0, .dump_screen_path = {}});
  EXPECT_EQ(RunUntilEnd(platform, [&] { RunGame(platform); }), 255);
  const std::string& out = machine.console().output;
  EXPECT_TRUE(std::regex_match(
      out, std::regex("\r\nIllegal function call in module VORQUODA at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"
                      "\r\nPress any key to return to system\r\n")))
      << out;
  EXPECT_EQ(machine.console().terminal, "");  // it was there all along
}

TEST(ProgramEnd, EscapeEndsSilently) {
  Rig rig;
  rig.machine.files().Add("quoda", "1 2 3 666");
  // The title ignores x, and Escape then ends the program with status 0.
  rig.machine.keyboard().Type("x\x1b");
  // Gives the ending a tone to stop, which the count of silences then confirms.
  rig.platform.PlayTone(440, 100);
  EXPECT_EQ(RunWholeGame(rig), 0);
  EXPECT_EQ(rig.machine.console().output, "");
  EXPECT_EQ(rig.machine.console().terminal, "");
  EXPECT_FALSE(rig.machine.display().IsOpen());
  EXPECT_GE(rig.machine.speaker().silences, 1);
  EXPECT_EQ(rig.machine.files().open_files(), 0);
}

TEST(ProgramEnd, FailureStopsTonesAndClosesTheFile) {
  Rig rig;
  rig.machine.console().output_redirected = true;
  // Two good numbers come before the bad one, so the file is open and partly read when the failure
  // strikes.
  rig.machine.files().Add("quoda", "1 2 40000 666");
  rig.platform.PlayTone(440, 100);
  EXPECT_EQ(RunWholeGame(rig), 255);
  EXPECT_GE(rig.machine.speaker().silences, 1);
  EXPECT_EQ(rig.machine.files().open_files(), 0);
}

// A machine whose files fail as they are closed.
class CloseFailsMachine : public host::Machine {
 public:
  class Files : public host::FileSystem {
   public:
    class StuckFile : public host::File {
     public:
      // Reports an end of file and no error, which leaves Close as the one call that fails.
      size_t Read(std::span<uint8_t>, host::FileError& error) override {
        error = host::FileError::None;
        return 0;
      }
      host::FileError Close() override { return host::FileError::DeviceError; }
    };
    // Any name opens, and the caller owns the file it gets.
    std::unique_ptr<host::File> OpenForReading(const std::string&, host::FileError& error) override {
      error = host::FileError::None;
      return std::make_unique<StuckFile>();
    }
  };
  // Everything but the files is passed on to the inner machine, so tests set up and inspect its
  // console and display as usual.
  host::Clock& clock() override { return inner.clock(); }
  host::Display& display() override { return inner.display(); }
  host::Keyboard& keyboard() override { return inner.keyboard(); }
  host::Speaker& speaker() override { return inner.speaker(); }
  host::FileSystem& files() override { return files_; }
  host::Console& console() override { return inner.console(); }
  bool EndRequested() const override { return inner.EndRequested(); }
  host::HeadlessMachine inner;

 private:
  Files files_;
};

TEST(ProgramEnd, AFailureWhileEndingDoesNotEndTwice) {
  for (const bool fatal : {true, false}) {
    CloseFailsMachine machine;
    machine.inner.console().output_redirected = true;
    Platform platform(machine, {.passes_per_second = 0, .dump_screen_path = {}});
    const int status = RunUntilEnd(platform, [&] {
      platform.EnterGraphicsMode();
      // File 1 is left open on purpose: the ending has to close it, and that close fails while the
      // program is already ending.
      platform.OpenPictureFile("i", 1, "quoda");
      if (fatal) FatalError(ErrorCode::Overflow, CallSite{"game/title_screen.cpp", 7});
      platform.EndProgram();
    });
    EXPECT_EQ(status, fatal ? 255 : 0);
    // The failed close must add nothing: a fatal end shows its own report once, and a plain end
    // stays silent with status 0.
    EXPECT_EQ(machine.inner.console().output,
              fatal ? "\r\n" + Report("Overflow", {"game/title_screen.cpp", 7}) + "\r\n" : "");
    EXPECT_FALSE(machine.inner.display().IsOpen());
    // The file number counts as closed even though the close returned an error.
    EXPECT_FALSE(platform.files().IsOpen(1));
  }
}

TEST(ProgramEnd, DumpsTheScreenBeforeItGoes) {
  const std::string path = MakeTempDir() + "/screen.png";
  Rig rig({.passes_per_second = 0, .dump_screen_path = path, .write_picture = WriteIndexedPng});
  rig.machine.files().Add("quoda", "4 4 4 666");
  rig.machine.keyboard().Type("\x1b");
  EXPECT_EQ(RunWholeGame(rig), 0);
  std::ifstream in(path, std::ios::binary);
  // These 24 bytes hold the 8-byte signature, the first chunk's length and type, then width and
  // height as four bytes each, high byte first: 0x0280 is 640 and 0x015E is 350.
  std::string header(24, '\0');
  in.read(header.data(), 24);
  ASSERT_TRUE(in) << "no PNG was written";
  EXPECT_EQ(header.substr(1, 3), "PNG");
  // The length is given because the text contains zero bytes, which would otherwise end it at
  // once.
  EXPECT_EQ(header.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x5e", 8));  // 640 x 350
}

TEST(ProgramEnd, ABuildThatWritesNoPicturesSaysSoAndTheDumpFails) {
  const std::string path = MakeTempDir() + "/screen.png";
  // The path is set but no write_picture, so the dump fails and its status replaces the 0 that
  // Escape would give.
  Rig rig({.passes_per_second = 0, .dump_screen_path = path});
  rig.machine.files().Add("quoda", "4 4 4 666");
  rig.machine.keyboard().Type("\x1b");
  EXPECT_EQ(RunWholeGame(rig), kDumpFailedStatus);
  EXPECT_NE(rig.machine.console().terminal.find("--dump-screen: " + path + ": PNG files cannot be written by this build"),
            std::string::npos)
      << rig.machine.console().terminal;
  // The failed dump must not leave even an empty file behind.
  EXPECT_FALSE(std::ifstream(path).good());
}

// ---- The program itself, started with standard input and output redirected ----

void WriteFile(const std::string& path, const std::string& contents) {
  // The temporary stream closes at the end of the statement, so the contents are on disk before
  // the program starts. Binary mode keeps each CR LF as given.
  std::ofstream(path, std::ios::binary) << contents;
}

// The pattern must match the whole output, so a prompt or any other text fails it. The address is
// checked only for shape, as the failing site inside another process is not at hand. The message
// is put into the pattern as it is, so characters special to a regex would need escaping.
bool IsReport(const std::string& output, const std::string& message) {
  return std::regex_match(output, std::regex("\r\n" + message + " in module VORQUODA at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

TEST(ProgramEndBinary, WithoutThePictureFileTheReportAndStatus255) {
  const std::string dir = MakeTempDir();
  const ProcessResult result = RunBinary("", "", dir);
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(IsReport(result.output, "File not found")) << result.output;
}

TEST(ProgramEndBinary, PictureFileThatIsADirectory) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(::mkdir((dir + "/quoda").c_str(), 0755), 0);
  const ProcessResult result = RunBinary("", "", dir);
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(IsReport(result.output, "Path/File access error")) << result.output;
}

TEST(ProgramEndBinary, NumberTooLargeInThePicture) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/quoda", "1 2 40000 666\r\n");
  const ProcessResult result = RunBinary("", "s", dir);
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(IsReport(result.output, "Overflow")) << result.output;
}

TEST(ProgramEndBinary, TitleWithTheGamesPictureThenEscape) {
  const std::string dir = MakeTempDir();
  std::ifstream picture(std::string(VQ_SOURCE_DIR) + "/data/quoda", std::ios::binary);
  std::ofstream(dir + "/quoda", std::ios::binary) << picture.rdbuf();
  const ProcessResult result = RunBinary("", "x\x1b", dir);
  EXPECT_EQ(result.status, 0);
  // Only the instruction block is written; Escape adds nothing.
  EXPECT_EQ(result.output.substr(0, 59), std::string(50, ' ') + "CONTROLS:");
  // The last 63 bytes are the closing line of the instructions with its CR LF, so anything printed
  // after Escape would push it out of place.
  EXPECT_EQ(result.output.substr(result.output.size() - 63), "            <S> TO START.                       - SPACE BAR -\r\n");
}

TEST(ProgramEndBinary, PictureFileFoundWhateverItsCase) {
  const std::string dir = MakeTempDir();
  // The sentinel alone is the shortest picture that reads without error, so the title is reached
  // and Escape gives status 0 if the upper-case name is found.
  WriteFile(dir + "/QUODA", "666\r\n");
  const ProcessResult result = RunBinary("", "\x1b", dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.find("File not found"), std::string::npos);
}

}  // namespace
}  // namespace vq::testing
