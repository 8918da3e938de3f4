// What the tests share: a platform over a headless machine, and running the
// game's code until it ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_machine.h"
#include "host/pc/pc_palette.h"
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
// which is also its home directory; `binary` is the built game unless given.
// `environment` holds more assignments (NAME=value ...), which win over those.
struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not end normally
  std::string output;
  std::string error;
};
ProcessResult RunBinary(const std::string& arguments, const std::string& input,
                        const std::string& directory, int timeout_seconds = 60,
                        const std::string& binary = VQ_BINARY, const std::string& environment = "");

// The built game binary started with the given arguments in `directory`, on
// SDL's dummy drivers, with `directory` as its home, its standard streams on
// the descriptors given; the child's pid. The caller waits for it.
// `settings` ("NAME=value") go into its environment over those.
pid_t StartBinary(const std::vector<std::string>& arguments, const std::string& directory, int input_fd,
                  int output_fd, int error_fd, const std::vector<std::string>& settings = {});
// The exit status of `pid` once it ends, or -1 for a death by a signal. When it
// has not ended within `bound_seconds` it is killed and nullopt returned.
std::optional<int> WaitForExit(pid_t pid, int bound_seconds);

// Whether `done` holds within `bound`, looked at every millisecond.
bool Within(std::chrono::milliseconds bound, const std::function<bool()>& done);

// A fresh empty directory under the test's temporary directory.
std::string MakeTempDir();

// A file's whole contents, as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// An indexed PNG as it is stored: its palette, its pixels' shape and its
// pixels as palette indexes. `read` is false when the file is no such PNG.
struct IndexedPng {
  bool read = false;
  int width = 0, height = 0, bit_depth = 0;
  std::vector<host::Rgb> palette;
  bool has_pixel_shape = false;  // a pHYs chunk
  uint32_t per_unit_x = 0, per_unit_y = 0;
  int unit = -1;  // 0: unknown, 1: metre
  std::vector<uint8_t> pixels;
};
IndexedPng ReadIndexedPng(const std::string& path);

// Sets an environment variable for the life of the object, and puts back
// what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // nullptr: unset it
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vq::testing
