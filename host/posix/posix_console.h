// The console of the real machine: the process's standard input and output,
// and the terminal it was started from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/posix/end_request.h"
#include "host/host.h"
#include "host/posix/stream_kind.h"

namespace vq::host {

class PosixConsole : public Console {
 public:
  // `redirection` is what was found at start. Every wait for input, for a
  // key or for room in the output gives up when the end is requested.
  explicit PosixConsole(Redirection redirection);

  bool InputRedirected() const override { return redirection_.input; }
  bool OutputRedirected() const override { return redirection_.output; }
  void Write(std::string_view bytes) override;
  std::optional<uint8_t> ReadInputByte() override;
  void TellTerminal(std::string_view line) override;
  bool WaitForTerminalKey() override;

 private:
  Redirection redirection_;
  std::array<uint8_t, 4096> buffer_{};
  size_t buffered_ = 0;
  size_t position_ = 0;
  bool input_ended_ = false;
};

}  // namespace vq::host
