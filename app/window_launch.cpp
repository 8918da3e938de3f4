// The commands that open the window, as the program without the window's
// libraries runs them: it becomes the window's program, with the same
// arguments, the same environment and the same standard streams, so that
// every other command (--verify, --info, --help, ...) starts without
// loading SDL or X at all.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window_command.h"

#ifndef VQ_WINDOW_FROM_BINDIR
#error "VQ_WINDOW_FROM_BINDIR: the window's program relative to this program's directory, installed"
#endif
#ifndef VQ_WINDOW_IN_BUILD
#error "VQ_WINDOW_IN_BUILD: the window's program relative to this program's directory, in the build tree"
#endif

namespace vq {
namespace {

// Where the window's program lies: installed, or beside this one in the
// build tree.
std::vector<std::string> WindowPrograms() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path here = executable.parent_path();
  return {(here / VQ_WINDOW_FROM_BINDIR).lexically_normal().string(),
          (here / VQ_WINDOW_IN_BUILD).lexically_normal().string()};
}

}  // namespace

int WindowCommand(const CommandLine&, const std::vector<std::string>&, char** argv,
                  int (*)(const record::Verdict&), void (*complain)(const std::string&)) {
  const std::vector<std::string> programs = WindowPrograms();
  std::string tried;
  for (const std::string& program : programs) {
    if (access(program.c_str(), X_OK) != 0) continue;
    execv(program.c_str(), argv);
    complain("cannot start the window's program " + program + ": " + std::strerror(errno));
    return kWindowProgramMissingStatus;
  }
  for (const std::string& program : programs) tried += (tried.empty() ? "" : " nor ") + program;
  complain("the window's program is not installed: there is no " + (tried.empty() ? std::string("place") : tried));
  return kWindowProgramMissingStatus;
}

}  // namespace vq
