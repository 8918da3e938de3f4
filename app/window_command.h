// The commands that open the window: playing (the default), --record and
// --replay. The program that players start is built without the window's
// libraries and runs every other command itself; for these it becomes the
// window's program (app/window_launch.cpp), which runs them
// (app/window_command.cpp).
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "record/replay.h"

namespace vq {

// The status when the window's program cannot be started.
inline constexpr int kWindowProgramMissingStatus = 1;

// Runs the command of `command_line`, which OpensWindow: says the
// `complaints` about it first, and returns the program's status. `argv` is
// the program's own, for the window's program to be started with. A verdict
// is said by `tell`, anything else that goes wrong by `complain`.
int WindowCommand(const CommandLine& command_line, const std::vector<std::string>& complaints, char** argv,
                  int (*tell)(const record::Verdict&), void (*complain)(const std::string&));

}  // namespace vq
