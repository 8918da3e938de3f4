// What the tests share: a platform over a headless machine, and running the
// game's code until it ends.
#pragma once

#include <functional>
#include <string>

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

// A fresh empty directory under the test's temporary directory.
std::string MakeTempDir();

// A file's whole contents, as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace vq::testing
