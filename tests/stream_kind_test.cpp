/*
 * Checks how the program decides that its input or output was redirected, in three steps. A table
 * feeds made-up facts to the classifier, then real descriptors of several kinds go through the
 * probe, and last a forked child lets its own standard streams be probed while they are closed.
 * The child is needed because closing descriptors 0 and 1 in the test program itself would disturb
 * every later test.
 */
#include "host/posix/stream_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace vq::host {
namespace {

TEST(StreamKind, WhichStreamsCountAsRedirected) {
  using K = StreamKind;
  // The third fact decides what a redirected output means when the input is not redirected. With a
  // terminal, {Terminal, Socket, true} gives {false, true}; without one, {NullDevice, Socket,
  // false} gives {false, false}. A null device, a closed stream or another device does not count
  // as a redirection on either side.
  const struct {
    const char* launch;
    StreamFacts facts;
    Redirection expected;
  } cases[] = {
      {"at a terminal", {K::Terminal, K::Terminal, true}, {false, false}},
      {"input from a file", {K::RegularFile, K::Terminal, true}, {true, false}},
      {"input from a pipe", {K::Fifo, K::Terminal, true}, {true, false}},
      {"input from a socket", {K::Socket, K::Terminal, true}, {true, false}},
      {"output to a file at a terminal", {K::Terminal, K::RegularFile, true}, {false, true}},
      {"output to a pipe at a terminal", {K::Terminal, K::Fifo, true}, {false, true}},
      {"output to a socket at a terminal", {K::Terminal, K::Socket, true}, {false, true}},
      {"both redirected at a terminal", {K::RegularFile, K::Fifo, true}, {true, true}},
      // Started from a desktop: output goes to a log or a journal.
      {"desktop, output to a journal socket", {K::NullDevice, K::Socket, false}, {false, false}},
      {"desktop, output to a log file", {K::NullDevice, K::RegularFile, false}, {false, false}},
      {"desktop, streams closed", {K::Closed, K::Closed, false}, {false, false}},
      // No terminal, but the user redirected the input: the output counts too.
      {"no terminal, both redirected", {K::Fifo, K::RegularFile, false}, {true, true}},
      {"null devices", {K::NullDevice, K::NullDevice, true}, {false, false}},
      {"closed at a terminal", {K::Closed, K::Closed, true}, {false, false}},
      {"another device", {K::Other, K::Other, true}, {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyStreams(c.facts), c.expected) << c.launch;
}

TEST(StreamKind, ProbesWhatADescriptorIs) {
  const std::string dir = testing::MakeTempDir();
  const int file = open((dir + "/f").c_str(), O_CREAT | O_RDWR, 0600);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int null_device = open("/dev/null", O_RDONLY);
  // A character device that is neither the null device nor a terminal, so the probe must not take
  // every such device for one of those.
  const int zero_device = open("/dev/zero", O_RDONLY);
  // This is the controlling side; the other side can be opened only after grantpt and unlockpt.
  // O_NOCTTY keeps either from becoming the test program's controlling terminal.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int terminal_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  // A number that was valid and is free again. No descriptor may be opened between this close and
  // the probe of `closed`, or the number could be in use once more.
  int closed = dup(file);
  close(closed);

  EXPECT_EQ(ProbeStream(file), StreamKind::RegularFile);
  EXPECT_EQ(ProbeStream(pipe_ends[0]), StreamKind::Fifo);
  EXPECT_EQ(ProbeStream(sockets[0]), StreamKind::Socket);
  EXPECT_EQ(ProbeStream(null_device), StreamKind::NullDevice);
  EXPECT_EQ(ProbeStream(zero_device), StreamKind::Other);
  EXPECT_EQ(ProbeStream(terminal_side), StreamKind::Terminal);
  EXPECT_EQ(ProbeStream(closed), StreamKind::Closed);

  for (int fd : {file, pipe_ends[0], pipe_ends[1], sockets[0], sockets[1], null_device, zero_device, terminal,
                 terminal_side})
    close(fd);
}

// A program started with its standard streams closed: they are reopened on
// the null device, so that a file opened later cannot become "standard
// output" by accident, and they count as the console.
TEST(StreamKind, ClosedStandardStreamsAreReopenedOnTheNullDevice) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports by its exit status alone, since a failed expectation in it would not reach
  // the parent's results. It leaves by _exit so that no static destructors run, among them the one
  // that removes the parent's temporary directories.
  if (child == 0) {
    close(0);
    close(1);
    const StreamFacts facts = ProbeStandardStreams();
    // The facts keep what was found before the reopening, so they say Closed while a new probe of
    // 0 and 1 already finds the null device.
    const bool ok = facts.input == StreamKind::Closed && facts.output == StreamKind::Closed &&
                    ProbeStream(0) == StreamKind::NullDevice && ProbeStream(1) == StreamKind::NullDevice &&
                    ClassifyStreams(facts) == Redirection{false, false};
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vq::host
