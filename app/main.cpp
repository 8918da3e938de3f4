// The game as a program: reads the command line, builds the machine and the
// platform over it, plays the game on its own thread while this thread serves
// the window, and returns how the game ended. It can also record the game,
// replay a recorded one in the window, or verify one without a window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/recording_file.h"
#include "app/settings_file.h"
#include "game/game.h"
#include "game/icon.h"
#include "host/posix_console.h"
#include "host/installed_data.h"
#include "host/sdl/sdl_machine.h"
#include "host/terminal_text.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "record/recorder.h"
#include "record/replay.h"

namespace {

// A line may hold names and lines from files: it is shown escaped.
void Complain(const std::string& line) {
  vq::host::WriteFully(STDERR_FILENO, "vorquoda: " + vq::host::Escaped(line) + "\n");
}

// The window's options, with the game's icon for it.
vq::host::SdlMachineOptions WindowOptions(const vq::Options& options) {
  constexpr int kWindowIconSize = 64;  // window managers scale it to their title bars and task lists
  vq::host::SdlMachineOptions machine = options.machine;
  vq::IconImage icon = vq::DrawIcon(kWindowIconSize);
  machine.icon = vq::host::WindowIcon{icon.size, std::move(icon.rgba)};
  return machine;
}

// The window is gone: a picture found nowhere is explained at the terminal.
void ExplainMissingPicture(vq::host::SdlMachine& machine) {
  if (const auto note = machine.files().MissingFileNote()) machine.console().TellTerminal(vq::host::Escaped(*note));
}

int Play(const vq::Options& options) {
  vq::host::SdlMachine machine(WindowOptions(options));
  vq::Platform platform(machine, options.platform);
  const int status = machine.Run([&] { return vq::RunUntilEnd(platform, [&] { vq::RunGame(platform); }); });
  ExplainMissingPicture(machine);
  return status;
}

int Record(const vq::Options& options) {
  const std::string& path = options.record_path;
  vq::host::PosixDataFiles pictures;
  const std::variant<std::FILE*, std::string> opened = vq::OpenRecordingFile(path, pictures);
  if (const auto* refused = std::get_if<std::string>(&opened)) {
    Complain(*refused);
    return vq::record::kBadFileStatus;
  }
  std::FILE* out = std::get<std::FILE*>(opened);
  bool written = false;
  int status = 0;
  {
    vq::host::SdlMachine machine(WindowOptions(options));
    vq::record::Recorder recorder(machine, out);
    vq::Platform platform(recorder.machine(), options.platform);
    platform.RecordTo(&recorder);
    status = machine.Run([&] {
      vq::Game game{platform, vq::GameState{}};
      const vq::GameEnding ending = vq::PlayUntilEnd(platform, [&] { vq::RunGame(game); });
      written = recorder.Finish(platform, ending, game.state.Score);
      return ending.status;
    });
    ExplainMissingPicture(machine);
  }
  if (std::fclose(out) != 0) written = false;
  if (written) return status;
  // Like a screen dump that could not be written.
  Complain(path + ": the recording could not be written in full");
  return status == 0 ? 1 : status;
}

int Replay(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  std::variant<vq::record::Recording, vq::record::Verdict> loaded =
      vq::record::LoadRecording(options.replay_path, files, false);
  if (const auto* bad = std::get_if<vq::record::Verdict>(&loaded)) {
    Complain(bad->line);
    return bad->status;
  }
  const vq::record::Recording& recording = std::get<vq::record::Recording>(loaded);
  vq::record::ReplayOutcome outcome;
  {
    vq::host::SdlMachine machine(WindowOptions(options));
    machine.Run([&] {
      outcome = vq::record::ReplayGame(recording, machine, options.platform, &machine.console(), false);
      return outcome.found.status;
    });
  }
  const vq::record::Verdict verdict = vq::record::Judge(recording, outcome, options.replay_path);
  vq::host::WriteFully(STDOUT_FILENO, verdict.line + "\n");
  return verdict.status;
}

int Verify(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  const vq::record::Verdict verdict = vq::record::VerifyRecording(options.verify_path, files);
  if (verdict.status == vq::record::kBadFileStatus) {
    Complain(verdict.line);
  } else {
    vq::host::WriteFully(STDOUT_FILENO, verdict.line + "\n");
  }
  return verdict.status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::vector<std::string> complaints;
  const vq::CommandLine command_line = vq::ParseOptions(
      arguments, vq::SettingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), complaints);
  for (const std::string& complaint : complaints) Complain(complaint);
  switch (command_line.action) {
    case vq::CommandLine::Action::ShowHelp:
      return vq::host::WriteFully(STDOUT_FILENO, vq::HelpText()) ? 0 : 1;
    case vq::CommandLine::Action::ShowVersion:
      return vq::host::WriteFully(STDOUT_FILENO, vq::VersionText()) ? 0 : 1;
    case vq::CommandLine::Action::Refuse:
      Complain(command_line.error);
      return vq::kBadCommandLineStatus;
    case vq::CommandLine::Action::Play:
      break;
  }
  const vq::Options& options = command_line.options;
  if (!options.record_path.empty()) return Record(options);
  if (!options.replay_path.empty()) return Replay(options);
  if (!options.verify_path.empty()) return Verify(options);
  return Play(options);
}
