// The commands that open the window, as the window's program runs them:
// the games of the window, kept in the player's folder (the first one
// recorded with --record), or a recorded game replayed under the replay's
// controls.
#include "app/window_command.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>
#include <variant>

#include "app/kept_games.h"
#include "app/recording_file.h"
#include "app/window_games.h"
#include "art/icon.h"
#include "host/posix/installed_data.h"
#include "host/sdl/sdl_machine.h"
#include "host/terminal_text.h"
#include "platform/font.h"
#include "record/replay_controls.h"

namespace vq {
namespace {

// The window's options, with the game's icon for it, drawn on a thread of
// its own once SDL's video started, while the window is made (sdl_window.h).
host::SdlMachineOptions WindowOptions(const Options& options) {
  constexpr int kWindowIconSize = 64;  // window managers scale it to their title bars and task lists
  host::SdlMachineOptions machine = options.machine;
  machine.draw_icon = [] {
    IconImage icon = DrawIcon(kWindowIconSize);
    return host::WindowIcon{icon.size, std::move(icon.rgba)};
  };
  machine.glyph = GlyphFor;  // the window's messages are in the game's own letters
  return machine;
}

// Runs `game` on the machine of the window, on the game's own thread while
// this one serves the window, and returns its status. Once the window is
// gone, a picture found nowhere is explained at the terminal.
template <typename Game>
int InWindow(const Options& options, Game&& game) {
  host::SdlMachine machine(WindowOptions(options));
  const int status = machine.Run([&] { return game(machine); });
  if (const auto note = machine.files().MissingFileNote()) machine.console().TellTerminal(host::Escaped(*note));
  return status;
}

// The games of the window, kept in the player's folder of games; the first
// one recorded into `record_into` instead when given.
int Play(const Options& options, std::FILE* record_into = nullptr) {
  WindowRun run{record_into, options.record_path, KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))};
  return InWindow(options, [&](host::SdlMachine& machine) { return PlayGames(machine, options, run); });
}

int Record(const Options& options, void (*complain)(const std::string&)) {
  host::PosixDataFiles pictures;
  const std::variant<std::FILE*, std::string> opened = OpenRecordingFile(options.record_path, pictures);
  if (const auto* refused = std::get_if<std::string>(&opened)) {
    complain(*refused);
    return record::kBadFileStatus;
  }
  return Play(options, std::get<std::FILE*>(opened));
}

int Replay(const Options& options, bool speed_given, int (*tell)(const record::Verdict&)) {
  host::PosixDataFiles files;
  const auto loaded = record::LoadRecording(options.replay_path, files, false);
  if (const auto* bad = std::get_if<record::Verdict>(&loaded)) return tell(*bad);
  const record::Recording& recording = std::get<record::Recording>(loaded);
  record::ReplayOutcome outcome;
  InWindow(options, [&](host::SdlMachine& machine) {
    const record::SteeringOptions steering{
        .from = options.replay_from,
        .show = [&](const std::string& line) { machine.ShowMessage(host::MessageSlot::Replay, line); }};
    outcome = record::ReplaySteered(recording, machine, options.platform, speed_given, steering);
    return outcome.found.status;
  });
  return tell(record::Judge(recording, outcome, options.replay_path));
}

}  // namespace

int WindowCommand(const CommandLine& command_line, const std::vector<std::string>& complaints, char**,
                  int (*tell)(const record::Verdict&), void (*complain)(const std::string&)) {
  for (const std::string& complaint : complaints) complain(complaint);
  const Options& options = command_line.options;
  if (!options.record_path.empty()) return Record(options, complain);
  if (!options.replay_path.empty()) return Replay(options, command_line.speed_given, tell);
  return Play(options);
}

}  // namespace vq
