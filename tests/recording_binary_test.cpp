// Recording, replaying and verifying through the built game: the files it
// writes, the window replay on SDL's dummy driver, the verdicts and the
// committed recorded games.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "record/recording.h"
#include "recording_text.h"
#include "test_support.h"

namespace vq::testing {
namespace {

const std::string kOneHit = "s" + std::string(19, '2') + std::string(15, '4') + std::string(500, '5') + " ";

class RecordingBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    std::ofstream(dir_ + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
  }
  std::string dir_;
};

TEST_F(RecordingBinaryTest, AScriptedGameReplaysInTheWindowAndVerifiesAsItWasPlayed) {
  const ProcessResult played = RunBinary("--mute --speed 0 --record game.rec --dump-screen played.png", kOneHit, dir_);
  ASSERT_EQ(played.status, 0) << played.error;
  const std::string text = Read("game.rec");
  const auto parsed = record::ParseRecording(text);
  ASSERT_TRUE(std::holds_alternative<record::Recording>(parsed)) << text;
  const record::Recording& recording = std::get<record::Recording>(parsed);
  ASSERT_TRUE(recording.closing);
  record::Fingerprint output;
  output.Add(played.output);
  EXPECT_EQ(recording.closing->output, output.value()) << "the recording's fingerprint of what the game wrote";
  EXPECT_EQ(recording.closing->score, "50");

  const ProcessResult verified = RunBinary("--verify game.rec", "", dir_);
  EXPECT_EQ(verified.status, 0) << verified.error;
  EXPECT_EQ(verified.output,
            "game.rec: matches the recording: status 0, score 50 after 536 passes; not live: keys from a stream, "
            "unpaced\n");
  EXPECT_EQ(verified.error, "");

  const ProcessResult info = RunBinary("--info game.rec", "", dir_);
  EXPECT_EQ(info.status, 0) << info.error;
  EXPECT_TRUE(info.output.starts_with("recording: game.rec\nversion: 2\n")) << info.output;
  EXPECT_NE(info.output.find("\nlive: no: keys from a stream, unpaced\npasses: 536\n"), std::string::npos)
      << info.output;
  EXPECT_TRUE(info.output.ends_with("\nscore: 50\nended: the input ran out in play, status 0\n")) << info.output;
  EXPECT_EQ(info.error, "");

  const ProcessResult replayed = RunBinary("--mute --speed 0 --replay game.rec --dump-screen replayed.png", "", dir_);
  EXPECT_EQ(replayed.status, 0) << replayed.error;
  EXPECT_EQ(replayed.output, "game.rec: matches the recording: status 0, score 50 after 536 passes\n");
  EXPECT_EQ(Read("replayed.png"), Read("played.png")) << "the same picture at the end";

  // A second recording of the same game is the same file, but for the times.
  ASSERT_EQ(RunBinary("--mute --speed 0 --record again.rec", kOneHit, dir_).status, 0);
  EXPECT_EQ(WithoutTimes(Read("again.rec")), WithoutTimes(text));
}

TEST_F(RecordingBinaryTest, AnEditedRecordingIsADifferenceAndABadOneIsRefused) {
  ASSERT_EQ(RunBinary("--mute --speed 0 --record game.rec", kOneHit, dir_).status, 0);
  std::string text = Read("game.rec");
  text.replace(text.find("pass 535 key space"), 18, "pass 535 key 5");
  Write("edited.rec", text);
  const ProcessResult edited = RunBinary("--verify edited.rec", "", dir_);
  EXPECT_EQ(edited.status, 1);
  EXPECT_EQ(edited.output.find("edited.rec: differs from the recording: tone requests: expected 41, found "), 0u)
      << edited.output;

  text.replace(text.find("pass 535 key 5"), 14, "pass 535 key five");
  Write("bad.rec", text);
  for (const char* option : {"--verify", "--replay", "--info"}) {
    const ProcessResult bad = RunBinary(std::string(option) + " bad.rec", "", dir_);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.error, "vorquoda: bad.rec:11: 'five' is not a key\n");
    EXPECT_EQ(bad.output, "");
  }
  const ProcessResult unwritable = RunBinary("--record no/such/dir/game.rec", kOneHit, dir_);
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.error, "vorquoda: no/such/dir/game.rec: cannot be created: No such file or directory\n");
  EXPECT_EQ(unwritable.output, "") << "the game never started";
  const ProcessResult full = RunBinary("--mute --speed 0 --record /dev/full", "s\x1b", dir_);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.error, "vorquoda: /dev/full: the recording could not be written in full\n");
}

TEST_F(RecordingBinaryTest, AGameKilledWhileRecordingLeavesAFileThatReplaysUpToThere) {
  // A whole game at the live pace lasts a minute; it is killed after one second.
  Write("keys", "s" + std::string(26600, '5'));
  const std::string command = "cd '" + dir_ + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL 1 '" VQ_BINARY
                              "' --mute --record game.rec <keys >out 2>err";
  const int raw = std::system(command.c_str());
  ASSERT_NE(raw, 0) << "it was killed";
  const std::string text = Read("game.rec");
  ASSERT_NE(text.find("\npass 1 key 5 x1000 at "), std::string::npos) << text;
  EXPECT_EQ(text.find("closing"), std::string::npos);
  const ProcessResult verified = RunBinary("--verify game.rec", "", dir_);
  EXPECT_EQ(verified.status, 2);
  EXPECT_NE(verified.error.find("no closing record"), std::string::npos) << verified.error;
  const ProcessResult replayed = RunBinary("--mute --speed 0 --replay game.rec", "", dir_);
  EXPECT_EQ(replayed.status, 0) << replayed.error;
  EXPECT_NE(replayed.output.find("the recording was cut short"), std::string::npos) << replayed.output;
}

// A recording never writes over the picture file the game reads, by any
// name or link, nor over a file that is not a recording; it is refused
// before the game starts. An older recording is written over.
TEST_F(RecordingBinaryTest, ARecordingWritesOverNoPictureAndNoOtherFile) {
  const std::string picture = Read("quoda");
  const std::string is_the_picture = ": is the picture file 'quoda' the game reads; a recording never writes over it\n";
  const std::string not_a_recording = ": is there and is not a recording; a recording writes over no other file\n";
  const struct {
    const char* name;
    std::function<std::string(const std::string& dir)> lay_out;  // the name to record into
    std::string refusal;  // after "vorquoda: NAME"; empty: it records
  } cases[] = {
      {"the picture", [](const std::string&) { return "quoda"; }, is_the_picture},
      {"the picture by its path", [](const std::string& dir) { return dir + "/./quoda"; }, is_the_picture},
      {"a symbolic link to it",
       [](const std::string& dir) {
         std::filesystem::create_symlink("quoda", dir + "/link");
         return "link";
       },
       is_the_picture},
      {"a hard link to it",
       [](const std::string& dir) {
         std::filesystem::create_hard_link(dir + "/quoda", dir + "/hard");
         return "hard";
       },
       is_the_picture},
      {"a new file the game would read as its picture",
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/upper");
         std::filesystem::copy_file(dir + "/quoda", dir + "/upper/QUODA");
         return "upper/quoda";
       },
       is_the_picture},
      {"a text of the player's",
       [](const std::string& dir) {
         std::ofstream(dir + "/notes") << "my best game\n";
         return "notes";
       },
       not_a_recording},
      {"an older recording", [](const std::string&) { return "old.rec"; }, ""},
      {"an annotated recording",
       [](const std::string& dir) {
         std::ofstream(dir + "/annotated.rec") << "# my best game\n\n" << ReadWholeFile(dir + "/old.rec");
         return "annotated.rec";
       },
       ""},
      {"an empty file",
       [](const std::string& dir) {
         std::ofstream(dir + "/empty");
         return "empty";
       },
       ""},
  };
  ASSERT_EQ(RunBinary("--mute --record old.rec", "s\x1b", dir_).status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.lay_out(dir_);
    // Run where the picture is: in upper/ for the one that lies only there.
    const std::string run_in = name.starts_with("upper/") ? dir_ + "/upper" : dir_;
    const std::string given = name.starts_with("upper/") ? name.substr(6) : name;
    const std::string path = name.starts_with('/') ? name : dir_ + "/" + name;
    const std::string before = ReadWholeFile(path);
    const ProcessResult run = RunBinary("--mute --record '" + given + "'", "\x1b", run_in);
    EXPECT_EQ(Read("quoda"), picture);
    EXPECT_EQ(Read("upper/QUODA"), std::filesystem::exists(dir_ + "/upper") ? picture : "");
    const std::string after = ReadWholeFile(path);
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_TRUE(after.starts_with("vorquoda recording 2\n")) << after;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "") << "the game never started";
    EXPECT_EQ(run.error, "vorquoda: " + given + c.refusal);
    EXPECT_EQ(after, before) << "left as it was";
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/upper/quoda")) << "the file made to find this out is gone again";
}

// Keys from a pipe that stays open: SIGTERM or SIGHUP while the game waits
// for the next byte is an end request, recorded as such, and the recording
// verifies; only a pipe whose writer has gone is the end of the input.
TEST_F(RecordingBinaryTest, ASignalWhileTheGameWaitsForPipedKeysIsRecordedAsAQuit) {
  const struct {
    const char* name;
    int signal;  // 0: the writer closes the pipe
    std::string keys;
    const char* shown;  // on standard output once the game waits
    const char* event;
  } cases[] = {
      {"SIGTERM at the title", SIGTERM, "", "<S> TO START.", "\ntitle end quit\nclosing "},
      {"SIGHUP in play", SIGHUP, "s5555555555", "SCORE:", "\npass 10 end quit\nclosing "},
      {"the pipe closed in play", 0, "s5555555555", "SCORE:", "\npass 11 end input\nclosing "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    const int output_fd = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error_fd = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartBinary({"--mute", "--speed", "0", "--record", "game.rec"}, dir_, keys[0], output_fd, error_fd);
    ASSERT_GT(pid, 0);
    for (const int fd : {keys[0], output_fd, error_fd}) close(fd);
    ASSERT_EQ(write(keys[1], c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
    // Until the game shows it has taken the keys and waits for more.
    for (int i = 0; i < 1000 && Read("out").find(c.shown) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A signal ends the game with the pipe still open, so that the end of the
    // input cannot come first.
    if (c.signal) kill(pid, c.signal);
    if (!c.signal) close(keys[1]);
    const std::optional<int> status = WaitForExit(pid, 10);
    if (c.signal) close(keys[1]);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << Read("err");
    const std::string text = Read("game.rec");
    EXPECT_NE(WithoutTimes(text).find(c.event), std::string::npos) << text;
    const ProcessResult verified = RunBinary("--verify game.rec", "", dir_);
    EXPECT_EQ(verified.status, 0) << verified.output << verified.error;
  }
}

// A recording made with a shorter picture file, beside the whole one: the
// first bytes alike are not the same picture.
TEST_F(RecordingBinaryTest, ARecordingMadeWithAShorterPictureIsRefused) {
  Write("game.rec", ReadWholeFile(VQ_SOURCE_DIR "/demos/picture-failure/game.rec"));
  for (const char* option : {"--verify", "--replay"}) {
    const ProcessResult refused = RunBinary(std::string("--mute ") + option + " game.rec", "", dir_);
    EXPECT_EQ(refused.status, 2) << option;
    EXPECT_EQ(refused.error,
              "vorquoda: game.rec:5: made with a picture file of 20000 bytes with fingerprint 8881e3c8357e93d7, but "
              "'quoda' here has more than 20000 bytes: another picture file\n");
    EXPECT_EQ(refused.output, "");
  }
}

// Every recorded game committed under demos/, each beside the picture file
// it was made with.
std::vector<std::string> Demos() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(VQ_SOURCE_DIR "/demos"))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RecordedGameBinaryTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedGameBinaryTest, StillPlaysAsRecorded) {
  // A copy, so that the run leaves nothing in the source tree.
  const std::string dir = MakeTempDir();
  for (const char* file : {"game.rec", "quoda"})
    std::filesystem::copy_file(VQ_SOURCE_DIR "/demos/" + GetParam() + "/" + file, dir + "/" + file);
  const ProcessResult verified = RunBinary("--verify game.rec", "", dir);
  EXPECT_EQ(verified.status, 0) << verified.output << verified.error;
  EXPECT_EQ(verified.output.find("game.rec: matches the recording"), 0u) << verified.output << verified.error;
}

// A recording of version 2 also tells how it was played, as the demos'
// README says of each.
TEST(RecordedGamesBinaryTest, TellHowTheyWerePlayed) {
  const struct {
    const char* demo;
    const char* how;  // after the verdict's "; "; empty: a recording of version 1 tells nothing of it
  } cases[] = {
      {"whole-game", ""},
      {"escape-in-burst", ""},
      {"v2-live-with-a-pause", "played live at the pace"},
      {"v2-stopped-and-paused", "played live at the pace"},
      {"v2-at-speed-100", "not live: pace 100"},
      {"v2-piped-whole-game", "not live: keys from a stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.demo);
    const std::string dir = MakeTempDir();
    for (const char* file : {"game.rec", "quoda"})
      std::filesystem::copy_file(VQ_SOURCE_DIR "/demos/" + std::string(c.demo) + "/" + file, dir + "/" + file);
    const ProcessResult verified = RunBinary("--verify game.rec", "", dir);
    EXPECT_EQ(verified.status, 0) << verified.error;
    const size_t how = verified.output.find("; ");
    EXPECT_EQ(how == std::string::npos ? "" : verified.output.substr(how + 2), *c.how ? c.how + std::string("\n") : "")
        << verified.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, RecordedGameBinaryTest, ::testing::ValuesIn(Demos()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vq::testing
