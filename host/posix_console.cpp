#include "host/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

// Keys arrive one at a time and unechoed while it lives; the settings found
// are put back exactly when it goes, however the wait ended.
class UnechoedKeys {
 public:
  explicit UnechoedKeys(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~UnechoedKeys() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  UnechoedKeys(const UnechoedKeys&) = delete;
  UnechoedKeys& operator=(const UnechoedKeys&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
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
