// The console of the real machine: the process's standard input and output,
// and the terminal it was started from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "host/host.h"
#include "host/stream_kind.h"

namespace vq::host {

class PosixConsole : public Console {
 public:
  // `redirection` is what was found at start; `quit_requested` tells a wait
  // for input or for a key to give up (a closed window, a signal to end).
  PosixConsole(Redirection redirection, std::function<bool()> quit_requested);

  bool InputRedirected() const override { return redirection_.input; }
  bool OutputRedirected() const override { return redirection_.output; }
  void Write(std::string_view bytes) override;
  std::optional<uint8_t> ReadInputByte() override;
  void TellTerminal(std::string_view line) override;
  bool WaitForTerminalKey() override;

  // How long a wait sleeps before it looks at `quit_requested` again.
  static constexpr int kQuitCheckMilliseconds = 100;

 private:
  // Waits until `fd` can be read; false when told to quit first.
  bool WaitReadable(int fd);

  Redirection redirection_;
  std::function<bool()> quit_requested_;
  std::array<uint8_t, 4096> buffer_{};
  size_t buffered_ = 0;
  size_t position_ = 0;
  bool input_ended_ = false;
};

// Writes all of `bytes` to `fd`, retrying after signals; false on an error.
bool WriteFully(int fd, std::string_view bytes);

}  // namespace vq::host
