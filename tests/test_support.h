// What the tests share: a platform over a headless machine, and running the
// game's code until it ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_machine.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace vq::testing {

struct Rig {
  Rig() : Rig(Unpaced()) {}
  explicit Rig(PlatformOptions options) : platform(machine, std::move(options)) {}
  static PlatformOptions Unpaced() {
    PlatformOptions o;
    o.passes_per_second = 0;
    return o;
  }
  host::HeadlessMachine machine;
  Platform platform;
  uint8_t Pixel(int x, int y) { return machine.display().Pixel(x, y); }
  // The tone tick the virtual clock stands at, counted from the machine's start.
  double NowInToneTicks();
};

// How a piece of code ended.
struct Ending {
  enum Kind { Returned, Ended, Failed } kind = Returned;
  ErrorCode code{};
  CallSite site{};
};
Ending RunCatching(const std::function<void()>& code);

// Runs the built game binary with the given standard input (from a file),
// standard output to a file, a timeout, SDL's dummy drivers, in `directory`,
// which is also its home directory.
struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not end normally
  std::string output;
  std::string error;
};
ProcessResult RunBinary(const std::string& arguments, const std::string& input,
                        const std::string& directory, int timeout_seconds = 60);

// The built game binary started with the given arguments in `directory`, on
// SDL's dummy drivers, its standard streams on the descriptors given; the
// child's pid. The caller waits for it.
pid_t StartBinary(const std::vector<std::string>& arguments, const std::string& directory, int input_fd,
                  int output_fd, int error_fd);
// The exit status of `pid` once it ends, or -1 for a death by a signal. When it
// has not ended within `bound_seconds` it is killed and nullopt returned.
std::optional<int> WaitForExit(pid_t pid, int bound_seconds);

// A fresh empty directory under the test's temporary directory.
std::string MakeTempDir();

// A file's whole contents, as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace vq::testing
