/*
 * Finds out what the standard streams are connected to and decides which count as redirected.
 * ProbeStandardStreams gathers the facts from the descriptors themselves; ClassifyStreams then
 * judges by those facts alone, without a system call. The probing also changes the process, since
 * it fills closed descriptors.
 */
#include "host/posix/stream_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vq::host {
namespace {

bool IsRedirection(StreamKind kind) {
  return kind == StreamKind::RegularFile || kind == StreamKind::Fifo || kind == StreamKind::Socket;
}

// Compares device numbers, not paths, so another node for the same device matches too.
bool IsNullDevice(const struct stat& st) {
  struct stat null_st {};
  return stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) && st.st_rdev == null_st.st_rdev;
}

}  // namespace

Redirection ClassifyStreams(const StreamFacts& facts) {
  Redirection r;
  r.input = IsRedirection(facts.input);
  r.output = IsRedirection(facts.output) && (facts.has_controlling_terminal || r.input);
  return r;
}

StreamKind ProbeStream(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return StreamKind::Closed;
  // Asked before the character device test: a terminal is one too and would end as Other.
  if (isatty(fd)) return StreamKind::Terminal;
  if (S_ISREG(st.st_mode)) return StreamKind::RegularFile;
  if (S_ISFIFO(st.st_mode)) return StreamKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return StreamKind::Socket;
  if (S_ISCHR(st.st_mode) && IsNullDevice(st)) return StreamKind::NullDevice;
  return StreamKind::Other;
}

bool HasControllingTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

StreamFacts ProbeStandardStreams() {
  StreamFacts facts;
  facts.input = ProbeStream(STDIN_FILENO);
  facts.output = ProbeStream(STDOUT_FILENO);
  // Both probes come first; afterwards a closed stream would look like the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  facts.has_controlling_terminal = HasControllingTerminal();
  return facts;
}

}  // namespace vq::host
