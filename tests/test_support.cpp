#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>

#include "platform/tones.h"

namespace vq::testing {

double Rig::NowInToneTicks() {
  const auto ns = machine.clock().Now().count();
  return static_cast<double>(ns) * kTimerHz / (kToneTickNumerator * 1e9);
}

Ending RunCatching(const std::function<void()>& code) {
  try {
    code();
  } catch (const EndProgramSignal&) {
    return Ending{Ending::Ended};
  } catch (const FatalErrorSignal& failure) {
    return Ending{Ending::Failed, failure.code, failure.site};
  }
  return Ending{};
}

namespace {

// The directories the tests made, removed when the test program ends.
struct TempDirs {
  std::vector<std::string> made;
  ~TempDirs() {
    std::error_code ignored;
    for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
  }
};
TempDirs temp_dirs;

}  // namespace

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vq_test_XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (!made) return std::string();
  temp_dirs.made.push_back(made);
  return made;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunBinary(const std::string& arguments, const std::string& input,
                        const std::string& directory, int timeout_seconds) {
  const std::string in_path = directory + "/.stdin";
  const std::string out_path = directory + "/.stdout";
  const std::string err_path = directory + "/.stderr";
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // The directory is the game's home too: no test reads or writes the real one.
  const std::string command = "cd '" + directory + "' && HOME='" + directory +
                              "' XDG_CONFIG_HOME= SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " +
                              std::to_string(timeout_seconds) + " '" VQ_BINARY "' " + arguments + " <'" +
                              in_path + "' >'" + out_path + "' 2>'" + err_path + "'";
  const int raw = std::system(command.c_str());
  ProcessResult result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = ReadWholeFile(out_path);
  result.error = ReadWholeFile(err_path);
  return result;
}

}  // namespace vq::testing
