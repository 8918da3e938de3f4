// --submit: sending a recorded game to a score board runs in a program of
// its own (app/submit_program.cpp), the only one that loads the HTTP client
// and its TLS and compression libraries; the player's program and the
// window's become it for that command (app/submit_launch.cpp), so that
// neither loads them at every start.
#pragma once

#include <string>

#include "app/options.h"
#include "record/replay.h"

namespace vq {

// The status when the submitting program cannot be started: the game was
// not judged.
inline constexpr int kSubmitProgramMissingStatus = 2;

// Runs --submit of `options`; `argv` is the program's own, for the
// submitting program to be started with. The board's answer is said by
// `tell`, anything else that goes wrong by `complain`.
int SubmitCommand(const Options& options, char** argv, int (*tell)(const record::Verdict&),
                  void (*complain)(const std::string&));

}  // namespace vq
