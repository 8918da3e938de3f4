/*
 * Finds a companion program by this executable's own path and replaces the process with it, so
 * BecomeProgram returns only on failure, already told through `complain`.
 */
#include "app/program_exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vq {

std::vector<std::string> ProgramPlaces(const std::string& installed, const std::string& in_build) {
  std::error_code error;
  // The kernel's link names the running executable itself, so the working directory and PATH play
  // no part.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path here = executable.parent_path();
  return {(here / installed).lexically_normal().string(), (here / in_build).lexically_normal().string()};
}

int BecomeProgram(const std::vector<std::string>& places, const std::string& what, char** argv,
                  void (*complain)(const std::string&), int missing_status) {
  for (const std::string& program : places) {
    if (access(program.c_str(), X_OK) != 0) continue;
    execv(program.c_str(), argv);
    // Reached only when execv fails; later places are not tried then.
    complain("cannot start " + what + " " + program + ": " + std::strerror(errno));
    return missing_status;
  }
  std::string tried;
  // Two places read "there is no /a/x nor /b/x".
  for (const std::string& program : places) tried += (tried.empty() ? "" : " nor ") + program;
  complain(what + " is not installed: there is no " + (tried.empty() ? std::string("place") : tried));
  return missing_status;
}

}  // namespace vq
