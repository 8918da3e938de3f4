// The programs this one becomes for some commands (the window's, and
// --submit's, which alone loads the HTTP client and its TLS and compression
// libraries): found beside this one, installed or in the build tree, and
// started in its place with the same arguments, environment and standard
// streams.
#pragma once

#include <string>
#include <vector>

namespace vq {

// Where a program lies, installed (`installed`, relative to this program's
// directory) or in the build tree (`in_build`, the same).
std::vector<std::string> ProgramPlaces(const std::string& installed, const std::string& in_build);

// Becomes the first program of `places` that is there, with `argv`; returns
// `missing_status` when none is or it cannot be started, having said so by
// `complain`, naming the program as `what`.
int BecomeProgram(const std::vector<std::string>& places, const std::string& what, char** argv,
                  void (*complain)(const std::string&), int missing_status);

}  // namespace vq
