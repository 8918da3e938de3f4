// The options of the game: one table that the command line and the settings
// file both go through, so that each option's checks and messages live in
// one place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/sdl/window_options.h"
#include "platform/platform.h"
#include "record/render.h"

namespace vq {

struct Options {
  PlatformOptions platform;
  host::SdlMachineOptions machine;
  // At most one of these: a game recorded into, replayed from, or verified
  // against a recording, or a recording summed up.
  std::string record_path;
  std::string replay_path;
  std::string verify_path;
  std::string info_path;
  // --render: a recording written as video or sound into render_output,
  // each pixel enlarged by render_scale.
  std::string render_path;
  std::string render_output;
  record::Enlargement render_scale;
  // --from: the pass a replay starts showing at (0: the start).
  uint64_t replay_from = 0;
  bool replay_from_given = false;
  // --submit: a recorded game sent to the score board at --board, under
  // the player's --name.
  std::string submit_path;
  std::string board_url;
  std::string player_name;
  // --scores: the hall of fame of the kept games is told, and nothing played.
  bool scores = false;
  // Every game played in the window is kept in the games folder, and S at
  // GAME OVER plays again (both only with the streams on the console).
  bool keep_games = true;
  bool again = true;
};

struct CommandLine {
  enum class Action { Play, ShowHelp, ShowVersion, Refuse } action = Action::Play;
  Options options;
  bool read_settings = true;  // false with --no-settings and for the actions that do not play
  bool speed_given = false;   // --speed stood on the command line (the settings file's does not count)
  std::string error;          // for Refuse: one line, without the line end
};

// One option. On the command line it is "--" and its name, in the settings
// file its name alone.
struct OptionSpec {
  enum class Kind {
    Value,   // takes a value: "--name VALUE" or "--name=VALUE"; "name = VALUE" in the file
    Switch,  // "--name" sets it, "--off_name" clears it; "name = true|false" in the file
    Flag,    // "--name" alone does `act`; never in the file
  };
  std::string_view name;
  Kind kind = Kind::Flag;
  std::string_view value_name = {};  // Value: what the value is, for the help ("N", "DIR")
  std::string_view off_name = {};    // Switch: the form that clears it
  bool in_settings = false;          // may stand in the settings file
  std::string help = {};             // for --help; lines split by '\n'
  // Value: takes the value, or says what is wrong with it, as words that
  // follow the option's name ("wants ..., not 'x'").
  std::optional<std::string> (*take)(CommandLine&, std::string_view value) = nullptr;
  // Switch: the setting both forms change.
  bool& (*setting)(Options&) = nullptr;
  // Flag: what it does.
  void (*act)(CommandLine&) = nullptr;
};

// Every option, in the order --help shows them.
std::span<const OptionSpec> AllOptions();

inline constexpr int kBadCommandLineStatus = 2;
inline constexpr int kLargestScale = 16;

// The arguments after the program's name, applied over `start` (the
// defaults, or the defaults with the settings file over them).
CommandLine ParseCommandLine(std::span<const std::string_view> arguments, const Options& start = {});

// One line of the settings file: sets the option `name` from its text; an
// error text naming what is wrong when the name is not a setting or the
// value is refused.
std::optional<std::string> ApplySetting(std::string_view name, std::string_view value, Options& options);

// Whether the command line's command opens the window: playing (the
// default), --record and --replay. Every other command runs without it.
bool OpensWindow(const CommandLine& command_line);

std::string HelpText();
std::string VersionText();

}  // namespace vq
