/*
 * Runs a child program that is fed through pipes and whose standard error is kept. Write queues
 * bytes for a pipe and drives Pump, which waits on the pipes together with the child's complaints
 * and the request to end; either of those two sets `broken_` and stops the feeding. Finish drains
 * the queues, closes the pipes so that the child meets the end of its input, then collects its
 * exit status and last line.
 */
#include "host/posix/fed_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/end_request.h"

extern char** environ;

namespace vq::host {
namespace {

// The child's descriptors 0 to 2 and the pipes' from 3 are made from ours,
// which stay clear of those numbers so that no dup2 meets its own.
constexpr int kLowestOwnDescriptor = 16;
constexpr int kPipeBytes = 1 << 20;
// What is kept of the program's complaints: the end of them.
constexpr size_t kMostSaid = 64 * 1024;

// Moves `fd` to the lowest free number from 16 up and closes the old one, so the caller must go on
// with the number returned: 5 may become 16.
int MoveUp(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLowestOwnDescriptor);
  close(fd);
  return moved;
}

// A carriage return ends a line too, so a progress display that overwrites itself yields its
// latest state: "10%\r20%\n" gives "20%".
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

// An ignored signal stays ignored across exec, so the child would inherit what EndSignals does to
// SIGINT and SIGPIPE; both go back to their defaults in it. The caller destroys the attributes.
void InitChildSpawnAttributes(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
}

std::optional<std::string> FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

FedProcess::FedProcess(const std::string& program, const std::vector<std::string>& arguments,
                       std::vector<size_t> ahead) {
  std::vector<int> child_ends;
  for (const size_t most : ahead) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      start_error_ = std::strerror(errno);
      break;
    }
    child_ends.push_back(MoveUp(ends[0]));
    Pipe pipe;
    pipe.fd = MoveUp(ends[1]);
    pipe.ahead = most;
    // Only our end becomes non-blocking: the child's end is an open file description of its own,
    // and its reads still block.
    fcntl(pipe.fd, F_SETFL, fcntl(pipe.fd, F_GETFL) | O_NONBLOCK);
    // Larger pipes take a big write in fewer calls, where the system allows.
    fcntl(pipe.fd, F_SETPIPE_SZ, kPipeBytes);
    pipes_.push_back(std::move(pipe));
  }
  int said_end = -1;  // the child's end of the pipe of its standard error
  if (start_error_.empty()) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      start_error_ = std::strerror(errno);
    } else {
      said_ = MoveUp(ends[0]);
      said_end = MoveUp(ends[1]);
      fcntl(said_, F_SETFL, fcntl(said_, F_GETFL) | O_NONBLOCK);
    }
  }
  if (start_error_.empty()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said_end, STDERR_FILENO);
    // The copies dup2 makes lack close-on-exec, so they outlive the exec while the originals do
    // not. Entry 0 of `ahead` arrives as descriptor 3, entry 1 as 4; thirteen entries fill 3 to
    // 15, just below our own.
    for (size_t i = 0; i < child_ends.size(); ++i)
      posix_spawn_file_actions_adddup2(&actions, child_ends[i], static_cast<int>(3 + i));
    posix_spawnattr_t attributes;
    InitChildSpawnAttributes(attributes);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (failed != 0) {
      start_error_ = std::strerror(failed);
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // Our copies of the child's ends must go: with one still open, `said_` would never reach its
  // end, and a write after the child's death would find no broken pipe.
  for (const int fd : child_ends) close(fd);
  if (said_end >= 0) close(said_end);
}

// After Finish `pid_` is -1 and just the descriptors are left to close; without it the child is
// told to stop and reaped here.
FedProcess::~FedProcess() {
  ClosePipes();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (said_ >= 0) close(said_);
}

void FedProcess::Write(size_t pipe, std::span<const uint8_t> bytes) {
  if (!healthy()) return;
  Pipe& p = pipes_[pipe];
  // What has gone is let go of once it outweighs what still waits.
  if (p.sent >= p.pending()) {
    p.waiting.erase(p.waiting.begin(), p.waiting.begin() + static_cast<std::ptrdiff_t>(p.sent));
    p.sent = 0;
  }
  p.waiting.insert(p.waiting.end(), bytes.begin(), bytes.end());
  // The limit holds for all pipes, not just the one written to. With `ahead` at 100 and 250 bytes
  // pending, Write pumps until at least 150 have gone.
  const auto over = [this] {
    for (const Pipe& q : pipes_)
      if (q.pending() > q.ahead) return true;
    return false;
  };
  do Pump();
  while (healthy() && over());
}

void FedProcess::Pump() {
  std::vector<pollfd> ready;
  for (const Pipe& p : pipes_)
    if (p.pending() > 0) ready.push_back({p.fd, POLLOUT, 0});
  if (ready.empty()) return;
  ready.push_back({said_, POLLIN, 0});
  ready.push_back({EndRequestDescriptor(), POLLIN, 0});
  if (poll(ready.data(), ready.size(), -1) < 0) {
    if (errno != EINTR) broken_ = true;
    return;
  }
  // The end was asked for, or the program complains: it is given nothing
  // more, so that it finds the end of its input rather than wait for it.
  if (ready.back().revents != 0 || (ready[ready.size() - 2].revents != 0 && ReadSaid())) {
    broken_ = true;
    return;
  }
  for (Pipe& p : pipes_) {
    if (p.pending() == 0) continue;
    // Pipes that are not ready are tried too: they answer EAGAIN and keep their bytes. SIGPIPE
    // must be ignored, as under EndSignals, or a closed pipe would end this program instead of
    // failing the write.
    const ssize_t n = write(p.fd, p.waiting.data() + p.sent, p.pending());
    if (n > 0) {
      p.sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      broken_ = true;  // the program has closed it: gone, or given up
      return;
    }
  }
}

// Reads until nothing is left: in Pump the non-blocking descriptor stops the loop with EAGAIN, in
// Finish the blocking one does so at the end of the stream.
bool FedProcess::ReadSaid() {
  const size_t before = said_text_.size();
  char block[4096];
  while (true) {
    const ssize_t n = read(said_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said_text_.append(block, static_cast<size_t>(n));
  }
  if (said_text_.size() > kMostSaid) said_text_.erase(0, said_text_.size() - kMostSaid);
  return said_text_.size() != before;
}

void FedProcess::ClosePipes() {
  for (Pipe& p : pipes_) {
    if (p.fd >= 0) close(p.fd);
    // The destructor closes the pipes again after Finish; without the -1 it could close a number
    // since given to another file.
    p.fd = -1;
  }
}

FedProcess::Ended FedProcess::Finish() {
  while (healthy()) {
    bool waiting = false;
    for (const Pipe& p : pipes_) waiting = waiting || p.pending() > 0;
    if (!waiting) break;
    Pump();
  }
  ClosePipes();
  Ended ended;
  if (said_ >= 0) {  // what it says until it ends
    // Reading to the end comes before waitpid: a child stuck on a full standard error pipe would
    // never exit.
    fcntl(said_, F_SETFL, fcntl(said_, F_GETFL) & ~O_NONBLOCK);
    ReadSaid();
  }
  if (pid_ > 0) {
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may pass to another process, which the destructor must not signal.
    pid_ = -1;
    ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  ended.last_line = LastLine(said_text_);
  return ended;
}

}  // namespace vq::host
