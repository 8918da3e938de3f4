#include "host/posix/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

namespace vq::host {
namespace {

// The terminal the player sits at, opened for one wait: standard input when
// it is one, otherwise the controlling terminal.
class TerminalHandle {
 public:
  TerminalHandle() {
    if (isatty(STDIN_FILENO)) {
      fd_ = STDIN_FILENO;
    } else {
      fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      owned_ = fd_ >= 0;
    }
  }
  ~TerminalHandle() {
    if (owned_) close(fd_);
  }
  TerminalHandle(const TerminalHandle&) = delete;
  TerminalHandle& operator=(const TerminalHandle&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// The terminal's two settings while keys are read raw, for the signal
// handlers below: only one wait at the terminal runs at a time.
int g_raw_fd = -1;
termios g_found{};
termios g_raw{};

// The catchable signals whose default ends the process, and those whose
// default stops it. Each of them puts the terminal back first.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool IsStopping(int sig) { return std::ranges::find(kStoppingSignals, sig) != std::end(kStoppingSignals); }

// Every signal handled here, with the handling it had before.
struct HandledSignal {
  int number;
  struct sigaction before;
};
constexpr int kMostHandled = 96;  // the ending, stopping, real-time signals and SIGCONT

extern "C" void OnSignalAtTerminal(int sig);

struct sigaction TerminalHandling() {
  struct sigaction handling {};
  handling.sa_handler = OnSignalAtTerminal;
  sigemptyset(&handling.sa_mask);
  // Neither is handled inside the other; a terminal setting made from the
  // background does not stop the process.
  for (int s : kStoppingSignals) sigaddset(&handling.sa_mask, s);
  sigaddset(&handling.sa_mask, SIGCONT);
  return handling;
}

// Runs in whichever thread takes the signal; only async-signal-safe calls.
extern "C" void OnSignalAtTerminal(int sig) {
  const int saved_errno = errno;
  const int fd = g_raw_fd;
  if (sig == SIGCONT) {
    if (fd >= 0) tcsetattr(fd, TCSANOW, &g_raw);
    errno = saved_errno;
    return;
  }
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_found);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(sig, &by_default, nullptr);
  if (!IsStopping(sig)) {
    raise(sig);  // ends the process once this handler returns
    errno = saved_errno;
    return;
  }
  // Stopped right here, as by default; once continued the keys are raw again.
  sigset_t just_this, before;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  pthread_sigmask(SIG_UNBLOCK, &just_this, &before);
  raise(sig);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const struct sigaction handling = TerminalHandling();
  sigaction(sig, &handling, nullptr);
  if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_raw);
  errno = saved_errno;
}

// Keys arrive one at a time and unechoed while it lives; the settings found
// are put back exactly when it goes, however the wait ended, and also before
// any signal ends or stops the process meanwhile (and set again when it
// continues, as full-screen terminal programs do).
class UnechoedKeys {
 public:
  explicit UnechoedKeys(int fd) : fd_(fd) {
    termios found{};
    if (tcgetattr(fd_, &found) != 0) return;
    termios raw = found;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_found = found;
    g_raw = raw;
    g_raw_fd = fd_;
    TakeSignals();
    active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    if (!active_) GiveBackSignals();
  }
  ~UnechoedKeys() {
    if (!active_) return;
    GiveBackSignals();
    tcsetattr(fd_, TCSANOW, &g_found);
  }
  UnechoedKeys(const UnechoedKeys&) = delete;
  UnechoedKeys& operator=(const UnechoedKeys&) = delete;
  bool active() const { return active_; }

 private:
  // Only signals still left to their default: a handler someone installed
  // (the request to end on SIGTERM, a sanitizer's) keeps its signal.
  void Take(int sig) {
    struct sigaction before {};
    if (count_ == kMostHandled || sigaction(sig, nullptr, &before) != 0) return;
    if (before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO)) return;
    const struct sigaction handling = TerminalHandling();
    if (sigaction(sig, &handling, nullptr) == 0) handled_[count_++] = {sig, before};
  }
  void TakeSignals() {
    for (int sig : kEndingSignals) Take(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig);
    for (int sig : kStoppingSignals) Take(sig);
    Take(SIGCONT);
  }
  void GiveBackSignals() {
    g_raw_fd = -1;
    for (int i = 0; i < count_; ++i) sigaction(handled_[i].number, &handled_[i].before, nullptr);
    count_ = 0;
  }

  int fd_;
  bool active_ = false;
  HandledSignal handled_[kMostHandled]{};
  int count_ = 0;
};

}  // namespace

PosixConsole::PosixConsole(Redirection redirection) : redirection_(redirection) {}

void PosixConsole::Write(std::string_view bytes) { WriteFully(STDOUT_FILENO, bytes); }

std::optional<uint8_t> PosixConsole::ReadInputByte() {
  while (position_ == buffered_) {
    if (input_ended_ || !WaitForDescriptor(STDIN_FILENO, POLLIN)) return std::nullopt;
    const ssize_t n = read(STDIN_FILENO, buffer_.data(), buffer_.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      input_ended_ = true;  // the end of the input, or a read that failed
      return std::nullopt;
    }
    buffered_ = static_cast<size_t>(n);
    position_ = 0;
  }
  return buffer_[position_++];
}

void PosixConsole::TellTerminal(std::string_view line) {
  const int fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO;
  std::string text(line);
  text += '\n';
  WriteFully(fd, text);
}

bool PosixConsole::WaitForTerminalKey() {
  TerminalHandle terminal;
  if (!terminal.ok()) return false;
  UnechoedKeys keys(terminal.fd());
  if (!keys.active()) return false;
  // Keys typed before the wait began do not end it.
  tcflush(terminal.fd(), TCIFLUSH);
  while (WaitForDescriptor(terminal.fd(), POLLIN)) {
    uint8_t byte = 0;
    const ssize_t n = read(terminal.fd(), &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // a key, or a terminal that went away
  }
  // Nothing of the key (the rest of an escape sequence) is left behind.
  tcflush(terminal.fd(), TCIFLUSH);
  return true;
}

}  // namespace vq::host
