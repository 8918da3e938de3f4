// The one request for the program to end, whatever made it: a signal to end
// (SIGTERM, SIGHUP) or the window closed. Raising it is safe inside a signal
// handler. Every wait of the program on a descriptor watches it too, so that
// no wait outlasts it: the game then ends as after Escape.
#pragma once

#include <poll.h>

#include <csignal>
#include <string_view>

namespace vq::host {

// Safe in a signal handler.
void RequestEnd() noexcept;
bool EndRequested() noexcept;
// Forgets a request (a new machine starts without one).
void ClearEndRequest();
// A descriptor poll() finds readable from the moment the end is requested.
int EndRequestDescriptor();

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or has failed or
// hung up; false when the end was requested and `fd` is not ready.
bool WaitForDescriptor(int fd, short events);

// Writes all of `bytes` to `fd`, waiting while it cannot take more; false on
// an error, or when the end was requested while `fd` could take nothing
// (errno ECANCELED).
bool WriteFully(int fd, std::string_view bytes);

// While it lives, SIGTERM and SIGHUP request the end; SIGINT is ignored (Ctrl-C
// is a key of the game), and so is SIGPIPE (a closed output pipe is a failed
// write). The handlers found are put back when it goes.
class EndSignals {
 public:
  EndSignals();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  struct sigaction interrupt_{}, terminate_{}, hangup_{}, broken_pipe_{};
};

}  // namespace vq::host
