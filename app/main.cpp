// The game as a program: reads the command line, builds the machine and the
// platform over it, plays the game on its own thread while this thread serves
// the window, and returns how the game ended. It can also record the game,
// replay a recorded one in the window, or verify or sum up one without a
// window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/kept_games.h"
#include "app/options.h"
#include "app/recording_file.h"
#include "app/render_command.h"
#include "app/settings_file.h"
#include "app/submit_command.h"
#include "app/window_games.h"
#include "game/game.h"
#include "art/icon.h"
#include "host/posix/posix_console.h"
#include "host/posix/installed_data.h"
#include "host/sdl/sdl_machine.h"
#include "host/terminal_text.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "record/info.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "record/replay_controls.h"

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
  machine.glyph = vq::GlyphFor;  // the window's messages are in the game's own letters
  return machine;
}

// A verdict on a recording: a file that is not one is said as a complaint.
int Tell(const vq::record::Verdict& verdict) {
  if (verdict.status == vq::record::kBadFileStatus) {
    Complain(verdict.line);
  } else {
    vq::host::WriteFully(STDOUT_FILENO, verdict.line + "\n");
  }
  return verdict.status;
}

// Runs `game` on the machine of the window, on the game's own thread while
// this one serves the window, and returns its status. Once the window is
// gone, a picture found nowhere is explained at the terminal.
template <typename Game>
int InWindow(const vq::Options& options, Game&& game) {
  vq::host::SdlMachine machine(WindowOptions(options));
  const int status = machine.Run([&] { return game(machine); });
  if (const auto note = machine.files().MissingFileNote()) machine.console().TellTerminal(vq::host::Escaped(*note));
  return status;
}

// The games of the window, kept in the player's folder of games; the first
// one recorded into `record_into` instead when given.
int Play(const vq::Options& options, std::FILE* record_into = nullptr) {
  vq::WindowRun run{record_into, options.record_path,
                    vq::KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))};
  return InWindow(options, [&](vq::host::SdlMachine& machine) { return vq::PlayGames(machine, options, run); });
}

int Record(const vq::Options& options) {
  vq::host::PosixDataFiles pictures;
  const std::variant<std::FILE*, std::string> opened = vq::OpenRecordingFile(options.record_path, pictures);
  if (const auto* refused = std::get_if<std::string>(&opened)) {
    Complain(*refused);
    return vq::record::kBadFileStatus;
  }
  return Play(options, std::get<std::FILE*>(opened));
}

int Replay(const vq::Options& options, bool speed_given) {
  vq::host::PosixDataFiles files;
  const auto loaded = vq::record::LoadRecording(options.replay_path, files, false);
  if (const auto* bad = std::get_if<vq::record::Verdict>(&loaded)) return Tell(*bad);
  const vq::record::Recording& recording = std::get<vq::record::Recording>(loaded);
  vq::record::ReplayOutcome outcome;
  InWindow(options, [&](vq::host::SdlMachine& machine) {
    const vq::record::SteeringOptions steering{
        .from = options.replay_from,
        .show = [&](const std::string& line) { machine.ShowMessage(vq::host::MessageSlot::Replay, line); }};
    outcome = vq::record::ReplaySteered(recording, machine, options.platform, speed_given, steering);
    return outcome.found.status;
  });
  return Tell(vq::record::Judge(recording, outcome, options.replay_path));
}

int Verify(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  return Tell(vq::record::VerifyRecording(options.verify_path, files));
}

int Scores() {
  vq::host::PosixDataFiles pictures;
  const std::string folder = vq::KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  return vq::host::WriteFully(STDOUT_FILENO, vq::HallOfFame(folder, pictures)) ? 0 : 1;
}

int Info(const vq::Options& options) {
  vq::host::PosixDataFiles files;
  return Tell(vq::record::RecordingInfo(options.info_path, files));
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
  if (!options.replay_path.empty()) return Replay(options, command_line.speed_given);
  if (!options.verify_path.empty()) return Verify(options);
  if (!options.info_path.empty()) return Info(options);
  if (!options.submit_path.empty())
    return Tell(vq::SubmitGame(options.submit_path, options.board_url, options.player_name,
                               vq::KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))));
  if (!options.render_path.empty())
    return vq::RenderCommand({options.render_path, options.render_output, options.render_scale}, Tell, Complain);
  if (options.scores) return Scores();
  return Play(options);
}
