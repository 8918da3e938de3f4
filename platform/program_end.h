// How the program ends: the fatal report, the exit prompt and the restored
// display, or the silent normal end.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/errors.h"

namespace vq {

class Platform;

inline constexpr std::string_view kModuleName = "VORQUODA";
// The status of a normal end whose --dump-screen could not be written.
inline constexpr int kDumpFailedStatus = 1;

// "File not found in module VORQUODA at address 0003:01A2"
std::string ReportLine(const FatalErrorSignal& failure);

// Runs `game` and turns the way it ended into the exit status: 0 after
// EndProgram (1 when the screen dump failed), 255 after FatalError. The end sequence (report, files, tones,
// prompt, restored display) runs here, while the window is still open.
int RunUntilEnd(Platform& platform, const std::function<void()>& game);

// The same, telling also the failure that ended the game, if one did.
struct GameEnding {
  int status = 0;
  std::optional<FatalErrorSignal> failure;
};
GameEnding PlayUntilEnd(Platform& platform, const std::function<void()>& game);

}  // namespace vq
