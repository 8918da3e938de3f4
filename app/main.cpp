// The game as a program: reads the command line, builds the machine and the
// platform over it, plays the game on its own thread while this thread serves
// the window, and returns how the game ended.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/settings_file.h"
#include "game/game.h"
#include "host/posix_console.h"
#include "host/sdl/sdl_machine.h"
#include "platform/platform.h"
#include "platform/program_end.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::vector<std::string> complaints;
  const vq::CommandLine command_line = vq::ParseOptions(
      arguments, vq::SettingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), complaints);
  for (const std::string& complaint : complaints) vq::host::WriteFully(STDERR_FILENO, "vorquoda: " + complaint + "\n");
  switch (command_line.action) {
    case vq::CommandLine::Action::ShowHelp:
      return vq::host::WriteFully(STDOUT_FILENO, vq::HelpText()) ? 0 : 1;
    case vq::CommandLine::Action::ShowVersion:
      return vq::host::WriteFully(STDOUT_FILENO, vq::VersionText()) ? 0 : 1;
    case vq::CommandLine::Action::Refuse:
      vq::host::WriteFully(STDERR_FILENO, "vorquoda: " + command_line.error + "\n");
      return vq::kBadCommandLineStatus;
    case vq::CommandLine::Action::Play:
      break;
  }
  vq::host::SdlMachine machine(command_line.options.machine);
  vq::Platform platform(machine, command_line.options.platform);
  const int status = machine.Run([&] { return vq::RunUntilEnd(platform, [&] { vq::RunGame(platform); }); });
  // The window is gone: a picture found nowhere is explained at the terminal.
  if (const auto note = machine.files().MissingFileNote()) machine.console().TellTerminal(*note);
  return status;
}
