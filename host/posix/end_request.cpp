#include "host/posix/end_request.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace vq::host {
namespace {

std::atomic<bool> g_end_requested{false};
// The self-pipe: a byte is written to it when the end is requested, and it
// stays readable until the request is forgotten.
std::atomic<int> g_pipe_read{-1};
std::atomic<int> g_pipe_write{-1};
std::once_flag g_pipe_made;

void MakePipe() {
  int fds[2];
  if (pipe(fds) != 0) return;
  for (int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  g_pipe_read.store(fds[0]);
  g_pipe_write.store(fds[1]);
  if (g_end_requested.load()) RequestEnd();
}

extern "C" void OnEndSignal(int) { RequestEnd(); }

}  // namespace

void RequestEnd() noexcept {
  const int saved_errno = errno;
  g_end_requested.store(true);
  const int fd = g_pipe_write.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);  // a full pipe is readable anyway
  }
  errno = saved_errno;
}

bool EndRequested() noexcept { return g_end_requested.load(); }

int EndRequestDescriptor() {
  std::call_once(g_pipe_made, MakePipe);
  return g_pipe_read.load();
}

void ClearEndRequest() {
  const int fd = EndRequestDescriptor();
  g_end_requested.store(false);
  char bytes[64];
  while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) {
  }
}

bool WaitForDescriptor(int fd, short events) {
  if (fd < 0) return true;  // poll() would pass over it: the call on it fails at once
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {EndRequestDescriptor(), POLLIN, 0}};
    const int ready = poll(p, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || p[0].revents != 0) return true;  // the call on `fd` tells what happened
    if (p[1].revents != 0) return false;
  }
}

bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitForDescriptor(fd, POLLOUT)) {
      errno = ECANCELED;
      return false;
    }
    // A pipe that polls writable takes PIPE_BUF bytes without blocking.
    const ssize_t n = write(fd, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

EndSignals::EndSignals() {
  ClearEndRequest();  // makes the pipe before any handler can write to it
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  sigaction(SIGINT, &ignore, &interrupt_);
  sigaction(SIGPIPE, &ignore, &broken_pipe_);
  sigaction(SIGTERM, &end, &terminate_);
  sigaction(SIGHUP, &end, &hangup_);
}

EndSignals::~EndSignals() {
  sigaction(SIGINT, &interrupt_, nullptr);
  sigaction(SIGPIPE, &broken_pipe_, nullptr);
  sigaction(SIGTERM, &terminate_, nullptr);
  sigaction(SIGHUP, &hangup_, nullptr);
}

}  // namespace vq::host
