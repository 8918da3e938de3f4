// The built game told to end (SIGTERM) while it waits on a file, a pipe or
// the screen dump: each wait gives way, and the program ends as it does
// after Escape, with its end sequence.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "test_support.h"

namespace vq {
namespace {

using namespace std::chrono_literals;
using testing::ReadWholeFile;

// The end sequence and the program's exit together, after SIGTERM; far more
// than the game needs, far less than a wait that never ends.
constexpr int kEndBoundSeconds = 10;

// What one run is started with. Descriptors left at -1 are the null device.
struct Scene {
  std::vector<std::string> arguments{};
  int input = -1;
  int output = -1;
  std::vector<int> held{};  // kept open by the test until the run is over
  // Until this holds the program has not reached its wait yet.
  std::function<bool()> waiting = [] { return true; };
};

struct BlockedWaitRow {
  const char* name;
  std::function<Scene(const std::string& dir)> make;
  int status;
  const char* error_line;  // a line on standard error; empty: none
  bool dumped;             // the picture was written at the end
};

void PrintTo(const BlockedWaitRow& row, std::ostream* out) { *out << row.name; }

void PutPicture(const std::string& dir) {
  std::ofstream(dir + "/quoda", std::ios::binary) << ReadWholeFile(VQ_SOURCE_DIR "/data/quoda");
}

Scene FifoPictureWithASilentWriter(const std::string& dir) {
  const std::string fifo = dir + "/quoda";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for both directions: a writer that never writes, without waiting for a reader.
  return Scene{.arguments = {"--mute", "--dump-screen", "end.png"}, .held = {open(fifo.c_str(), O_RDWR | O_CLOEXEC)}};
}

Scene HugeSparsePicture(const std::string& dir) {
  // 20 GB of NUL bytes, which the reader skips, on no disk space at all.
  const int fd = open((dir + "/quoda").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(ftruncate(fd, 20LL << 30), 0);
  close(fd);
  return Scene{.arguments = {"--mute", "--dump-screen", "end.png"}};
}

Scene OutputToAPipeNobodyReads(const std::string& dir) {
  PutPicture(dir);
  std::ofstream(dir + "/keys", std::ios::binary) << "s" + std::string(200000, '5');
  int pipe_fds[2];
  EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int reader = pipe_fds[0];
  Scene scene{.arguments = {"--mute", "--speed", "0", "--dump-screen", "end.png"},
              .input = open((dir + "/keys").c_str(), O_RDONLY | O_CLOEXEC),
              .output = pipe_fds[1],
              .held = {reader}};
  scene.waiting = [reader] {
    int queued = 0;
    return ioctl(reader, FIONREAD, &queued) == 0 && queued >= 60000;  // the pipe is full
  };
  return scene;
}

Scene DumpToAFifoWithoutAReader(const std::string& dir) {
  PutPicture(dir);
  EXPECT_EQ(mkfifo((dir + "/end.png").c_str(), 0600), 0);
  return Scene{.arguments = {"--mute", "--dump-screen", "end.png"}};
}

class BlockedWaitTest : public ::testing::TestWithParam<BlockedWaitRow> {};

TEST_P(BlockedWaitTest, SigtermEndsTheWaitAndTheProgram) {
  const std::string dir = testing::MakeTempDir();
  Scene scene = GetParam().make(dir);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int error_fd = open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int output_fd = scene.output >= 0 ? scene.output : open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const pid_t pid = testing::StartBinary(scene.arguments, dir, scene.input >= 0 ? scene.input : null_fd, output_fd, error_fd);
  ASSERT_GT(pid, 0);
  for (const int fd : {scene.input, output_fd, error_fd, null_fd})
    if (fd >= 0) close(fd);

  // Into its wait first: started, the window open, the wait begun.
  std::this_thread::sleep_for(500ms);
  for (int i = 0; i < 1000 && !scene.waiting(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(scene.waiting());
  kill(pid, SIGTERM);
  const std::optional<int> status = testing::WaitForExit(pid, kEndBoundSeconds);
  for (const int fd : scene.held) close(fd);

  ASSERT_TRUE(status.has_value()) << "still running " << kEndBoundSeconds << " s after SIGTERM";
  EXPECT_EQ(*status, GetParam().status);
  const std::string error = ReadWholeFile(dir + "/.stderr");
  if (*GetParam().error_line) {
    EXPECT_EQ(error, std::string(GetParam().error_line) + "\n");
  } else {
    EXPECT_EQ(error, "");
  }
  struct stat dump {};
  const bool dumped = stat((dir + "/end.png").c_str(), &dump) == 0 && S_ISREG(dump.st_mode) && dump.st_size > 0;
  EXPECT_EQ(dumped, GetParam().dumped);
}

INSTANTIATE_TEST_SUITE_P(
    EndRequestBinary, BlockedWaitTest,
    ::testing::Values(BlockedWaitRow{"FifoPictureWithASilentWriter", FifoPictureWithASilentWriter, 0, "", true},
                      BlockedWaitRow{"HugeSparsePicture", HugeSparsePicture, 0, "", true},
                      BlockedWaitRow{"OutputToAPipeNobodyReads", OutputToAPipeNobodyReads, 0, "", true},
                      BlockedWaitRow{"DumpToAFifoWithoutAReader", DumpToAFifoWithoutAReader, 1,
                                     "--dump-screen: end.png: No such device or address", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq
