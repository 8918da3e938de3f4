// The command line of the game.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/sdl/sdl_machine.h"
#include "platform/platform.h"

namespace vq {

struct Options {
  PlatformOptions platform;
  host::SdlMachineOptions machine;
};

struct CommandLine {
  enum class Action { Play, ShowHelp, ShowVersion, Refuse } action = Action::Play;
  Options options;
  std::string error;  // for Refuse: one line, without the line end
};

inline constexpr int kBadCommandLineStatus = 2;
inline constexpr int kLargestScale = 16;
inline constexpr double kFastestSpeed = 1e7;

// The arguments after the program's name.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string HelpText();
std::string VersionText();

}  // namespace vq
