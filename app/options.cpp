/*
 * Turns command line arguments, and single settings from a file, into options, and prints the
 * help; all three read one table. A row of the table holds an option's names, its help and the
 * function that stores its value, so a new option is mostly a new row. The parser goes through the
 * arguments from left to right on top of the starting options, and a later argument overwrites an
 * earlier one. It stops at the first refusal or at a request such as the help; only a command line
 * that gets through is then checked for options that do not go together. Refusals travel back as
 * text and are not thrown.
 */
#include "app/options.h"

#include <array>
#include <charconv>

#include "app/render_command.h"
#include "host/posix/png_writer.h"

namespace vq {
namespace {

using Kind = OptionSpec::Kind;
using Refusal = std::optional<std::string>;

// A whole number, the whole text and nothing else.
std::optional<long> ParseWhole(std::string_view text) {
  long value = 0;
  // from_chars takes no leading blank or plus sign, and reports empty text and overflow as errors.
  // "12x" stops at the x, short of the end, and is refused as well.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Adds the quotes only; control characters inside are left for whoever prints the line to escape.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

// Like the other Take functions, returns nothing when the value is stored, else a phrase that
// reads on from the option's name: "--speed wants 0 (unpaced) or ...".
Refusal TakeSpeed(CommandLine& c, std::string_view text) {
  const std::optional<long> speed = ParseWhole(text);
  // The range is tested while the number is still a long; narrowing first could turn a negative or
  // huge one into a speed that looks valid.
  if (!speed || *speed < 0 || *speed > long{kFastestPassRate})
    return "wants 0 (unpaced) or a whole number of passes per second from 1 to " +
           std::to_string(kFastestPassRate) + ", not " + Quoted(text);
  c.options.platform.passes_per_second = static_cast<uint32_t>(*speed);
  // Tells a speed asked for from the default one, which the number alone cannot, since the user
  // may ask for exactly the default.
  c.speed_given = true;
  return std::nullopt;
}

Refusal TakeScale(CommandLine& c, std::string_view text) {
  const std::optional<long> scale = ParseWhole(text);
  if (!scale || *scale < 1 || *scale > kLargestScale)
    return "wants a whole number from 1 to " + std::to_string(kLargestScale) + ", not " + Quoted(text);
  c.options.machine.scale = static_cast<int>(*scale);
  return std::nullopt;
}

Refusal TakeVolume(CommandLine& c, std::string_view text) {
  const std::optional<long> volume = ParseWhole(text);
  // 0 is in range here, unlike for the scale: it is a valid volume and means silence.
  if (!volume || *volume < 0 || *volume > host::kFullVolume)
    return "wants a percentage, a whole number from 0 to " + std::to_string(host::kFullVolume) + ", not " +
           Quoted(text);
  c.options.machine.volume = static_cast<int>(*volume);
  return std::nullopt;
}

Refusal TakeScreenshotDir(CommandLine& c, std::string_view text) {
  // Empty text gets here from "--screenshot-dir=" or from an empty argument after the name.
  if (text.empty()) return "wants a directory";
  c.options.machine.screenshot_dir = std::string(text);
  return std::nullopt;
}

Refusal TakeDumpScreen(CommandLine& c, std::string_view text) {
  if (text.empty()) return "wants a file name";
  c.options.platform.dump_screen_path = std::string(text);
  // Set together with the path, so that whoever finds a path to dump to also has the function that
  // writes it.
  c.options.platform.write_picture = WriteIndexedPng;
  return std::nullopt;
}

// --record, --replay and --verify: the recording's file.
template <std::string Options::*path>
Refusal TakeRecordingFile(CommandLine& c, std::string_view text) {
  // An empty path means "not given" in the checks further down, so an empty name has to be refused
  // here. The template argument picks the field, which lets one body serve several rows of the
  // table.
  if (text.empty()) return "wants a file name";
  c.options.*path = std::string(text);
  return std::nullopt;
}

Refusal TakeFrom(CommandLine& c, std::string_view text) {
  const std::optional<long> pass = ParseWhole(text);
  if (!pass || *pass < 0) return "wants a pass number, a whole number from 0 on, not " + Quoted(text);
  c.options.replay_from = static_cast<uint64_t>(*pass);
  // Pass 0 is a valid request, so the number cannot show whether --from was given;
  // CheckRecordingOptions needs to know.
  c.options.replay_from_given = true;
  return std::nullopt;
}

// A verification or a summary runs without a window and only tells: the
// player's settings have no say in it.
template <std::string Options::*path>
Refusal TakeToldFile(CommandLine& c, std::string_view text) {
  // Also used by --render and --submit, which take their file in the same way.
  c.read_settings = false;
  return TakeRecordingFile<path>(c, text);
}

Refusal TakeOutput(CommandLine& c, std::string_view text) {
  // The format follows from the name's ending, so a name without a known one could not be rendered
  // and is refused before work begins.
  if (!RenderFormatOf(text)) return "wants a name ending in .mkv, .mp4, .webm or .wav, not " + Quoted(text);
  c.options.render_output = std::string(text);
  return std::nullopt;
}

// "AxD": the pixel enlarged A times across and D times down; "N" for both.
Refusal TakeRenderScale(CommandLine& c, std::string_view text) {
  // "2x3" gives 2 across and 3 down. "3" has no x, so the whole text is read as across and used
  // for down too. "2x" leaves empty text for down, and "2x3x4" leaves "3x4"; ParseWhole refuses
  // both.
  const size_t x = text.find('x');
  const std::optional<long> across = ParseWhole(text.substr(0, x));
  const std::optional<long> down = x == std::string_view::npos ? across : ParseWhole(text.substr(x + 1));
  // An empty optional does not fit, so text that is no number and a number out of range get the
  // same refusal.
  const auto fits = [](std::optional<long> n) { return n && *n >= 1 && *n <= record::kLargestEnlargement; };
  if (!fits(across) || !fits(down))
    return "wants ACROSSxDOWN, whole numbers from 1 to " + std::to_string(record::kLargestEnlargement) + ", not " +
           Quoted(text);
  c.options.render_scale = record::Enlargement{static_cast<int>(*across), static_cast<int>(*down)};
  return std::nullopt;
}

// The order of the rows is the order of the help. The kind decides which function a row must have:
// `take` for a Value, `setting` for a Switch, `act` for a Flag; the parser calls it without
// looking whether it is there. A row without in_settings is refused in the settings file.
const std::array kOptions = {
    OptionSpec{.name = "speed",
               .kind = Kind::Value,
               .value_name = "N",
               .in_settings = true,
               .help = "passes of the main loop per second, a whole number\nfrom 1 to " + std::to_string(kFastestPassRate) +
                       " (default " + std::to_string(PlatformOptions{}.passes_per_second) +
                       "; 0 runs it as fast as\nthe machine allows)",
               .take = TakeSpeed},
    OptionSpec{.name = "scale",
               .kind = Kind::Value,
               .value_name = "N",
               .in_settings = true,
               .help = "a window N times 640 x 480 (default: the largest\nthat fits)",
               .take = TakeScale},
    OptionSpec{.name = "fullscreen",
               .kind = Kind::Switch,
               .off_name = "windowed",
               .in_settings = true,
               .help = "start in full screen, or in a window (the default);\nAlt+Enter switches at any time",
               .setting = [](Options& o) -> bool& { return o.machine.fullscreen; }},
    OptionSpec{.name = "mute",
               .kind = Kind::Switch,
               .off_name = "sound",
               .in_settings = true,
               .help = "no sound, or sound (the default)",
               .setting = [](Options& o) -> bool& { return o.machine.mute; }},
    OptionSpec{.name = "volume",
               .kind = Kind::Value,
               .value_name = "PERCENT",
               .in_settings = true,
               .help = "the loudness of the sound, 0 to " + std::to_string(host::kFullVolume) + " (default " +
                       std::to_string(host::SdlMachineOptions{}.volume) + ";\n0 is the same as --mute)",
               .take = TakeVolume},
    OptionSpec{.name = "screenshot-dir",
               .kind = Kind::Value,
               .value_name = "DIR",
               .in_settings = true,
               .help = "where Print Screen saves pictures (default: the\ndesktop's pictures folder, else the home directory)",
               .take = TakeScreenshotDir},
    OptionSpec{.name = "messages",
               .kind = Kind::Switch,
               .off_name = "no-messages",
               .in_settings = true,
               .help = "show the window's short messages over the picture\n(the default: the pause, a screenshot saved), or none",
               .setting = [](Options& o) -> bool& { return o.machine.messages; }},
    OptionSpec{.name = "dump-screen",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "when the program ends, write the picture to FILE as PNG",
               .take = TakeDumpScreen},
    OptionSpec{.name = "record",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "record the game into FILE as it is played",
               .take = TakeRecordingFile<&Options::record_path>},
    OptionSpec{.name = "replay",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "play the game recorded in FILE again, in the window,\nat the pace it was recorded at unless --speed is given",
               .take = TakeRecordingFile<&Options::replay_path>},
    OptionSpec{.name = "from",
               .kind = Kind::Value,
               .value_name = "PASS",
               .help = "with --replay: start showing the replay at pass PASS\n(the game runs there unseen first)",
               .take = TakeFrom},
    OptionSpec{.name = "verify",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "replay FILE at full speed without a window and tell\nwhether it still ends as recorded, and whether it\nwas played live at the pace",
               .take = TakeToldFile<&Options::verify_path>},
    OptionSpec{.name = "info",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "sum up the game recorded in FILE: its pace, where its\nkeys came from, whether it was played live, its\npasses, time and score, and how it ended",
               .take = TakeToldFile<&Options::info_path>},
    OptionSpec{.name = "render",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "write the game recorded in FILE, without a window and\nfaster than it was played, into the --output file",
               .take = TakeToldFile<&Options::render_path>},
    OptionSpec{.name = "output",
               .kind = Kind::Value,
               .value_name = "NAME",
               .help = "what --render writes, by the name's end: .mkv a\nlossless video (FFV1, FLAC), .mp4 (H.264, AAC) or\n.webm (VP9, Opus) to share, made by the ffmpeg\ncommand; .wav the sound alone",
               .take = TakeOutput},
    OptionSpec{.name = "render-scale",
               .kind = Kind::Value,
               .value_name = "AxD",
               .help = "each pixel of a --render video A times across and D\ntimes down (default 2x3: 1280 x 1050, shown at 4:3)",
               .take = TakeRenderScale},
    OptionSpec{.name = "submit",
               .kind = Kind::Value,
               .value_name = "FILE",
               .help = "send the game recorded in FILE to the score board at\n--board under --name; the board keeps it when it\nreplays as recorded and was played live at the pace",
               .take = TakeToldFile<&Options::submit_path>},
    OptionSpec{.name = "board",
               .kind = Kind::Value,
               .value_name = "URL",
               .help = "with --submit: the score board's address (http://...)",
               .take = [](CommandLine& c, std::string_view text) -> Refusal {
                 // Refused at once, since an empty address would later look like a --board that
                 // was not given.
                 if (text.empty()) return "wants the board's address";
                 c.options.board_url = std::string(text);
                 return std::nullopt;
               }},
    OptionSpec{.name = "name",
               .kind = Kind::Value,
               .value_name = "NAME",
               .help = "with --submit: the player's name on the board (1 to 16\nprintable characters)",
               .take = [](CommandLine& c, std::string_view text) -> Refusal {
                 // An empty name is accepted here; with --submit, CheckRecordingOptions refuses it
                 // in the same words as a missing one.
                 c.options.player_name = std::string(text);
                 return std::nullopt;
               }},
    OptionSpec{.name = "keep-games",
               .kind = Kind::Switch,
               .off_name = "no-keep",
               .in_settings = true,
               .help = "keep every game played in the window as a recording in\nthe games folder (the default), or keep none",
               .setting = [](Options& o) -> bool& { return o.keep_games; }},
    OptionSpec{.name = "again",
               .kind = Kind::Switch,
               .off_name = "no-again",
               .in_settings = true,
               .help = "S (or the controller's Start) at GAME OVER starts a new\ngame (the default), or only Escape leaves it",
               .setting = [](Options& o) -> bool& { return o.again; }},
    OptionSpec{.name = "scores",
               .kind = Kind::Flag,
               .help = "show the ten best kept games that verify, and exit",
               .act =
                   [](CommandLine& c) {
                     // The action stays Play, so the arguments after it are still read and a
                     // conflict with --verify or --replay is still found.
                     c.options.scores = true;
                     c.read_settings = false;
                   }},
    OptionSpec{.name = "no-settings",
               .kind = Kind::Flag,
               .help = "ignore the settings file",
               .act = [](CommandLine& c) { c.read_settings = false; }},
    OptionSpec{.name = "help",
               .kind = Kind::Flag,
               .help = "show this help and exit",
               .act =
                   [](CommandLine& c) {
                     // An action other than Play ends the parser's loop: after --help the rest of
                     // the line is not read, not even a wrong option.
                     c.action = CommandLine::Action::ShowHelp;
                     c.read_settings = false;
                   }},
    OptionSpec{.name = "version",
               .kind = Kind::Flag,
               .help = "show the version and exit",
               .act =
                   [](CommandLine& c) {
                     // Ends the parsing as --help does, so whichever of the two comes first is
                     // answered.
                     c.action = CommandLine::Action::ShowVersion;
                     c.read_settings = false;
                   }},
};

// The option and, for a switch, the value its form gives.
struct Found {
  // Null when no option has the name; to be tested before anything else is used.
  const OptionSpec* option = nullptr;
  // False only for a switch's off name: "--windowed" finds the row of "fullscreen" with false.
  bool switch_value = true;
};

// The pointer it gives leads into the table, which lasts as long as the program.
Found FindOption(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (o.name == name) return {&o, true};
    // The kind is tested first because only switches have a second name.
    if (o.kind == Kind::Switch && o.off_name == name) return {&o, false};
  }
  return {};
}

class Parser {
 public:
  // Keeps a view of the arguments, not a copy: the caller's array must outlive the parser. `start`
  // holds the values that stay where no argument changes them.
  Parser(std::span<const std::string_view> arguments, const Options& start) : arguments_(arguments) {
    result_.options = start;
  }

  CommandLine Parse() {
    // The action doubles as the loop's stop sign: a refusal, the help or the version changes it
    // from Play.
    while (next_ < arguments_.size() && result_.action == CommandLine::Action::Play) {
      const std::string_view argument = arguments_[next_++];
      if (argument == "--") break;  // the end of the options
      TakeArgument(argument);
    }
    // Arguments left over with the action still Play mean that "--" ended the loop. Without the
    // second test, this would refuse what stands after --help or replace an earlier refusal's
    // message.
    if (next_ < arguments_.size() && result_.action == CommandLine::Action::Play) Unexpected(arguments_[next_]);
    // Done last because options may come in either order: --output may stand before its --render.
    if (result_.action == CommandLine::Action::Play) CheckRecordingOptions();
    return result_;
  }

 private:
  void TakeArgument(std::string_view argument) {
    // The one short form there is; rewritten, it takes the same path as the long one.
    if (argument == "-h") argument = "--help";
    // A lone "-", in many programs the standard input, has no meaning here and counts as a stray
    // argument.
    if (argument == "-" || !argument.starts_with("-")) return Unexpected(argument);
    if (!argument.starts_with("--")) return Unknown(argument);
    // "--name=value" is the same as "--name value".
    std::string_view name = argument.substr(2);
    // Kept apart from an empty value: "--record=" has one attached, which is empty, while
    // "--record" has none and takes the next argument.
    std::optional<std::string_view> attached;
    // Split at the first '=' only, so that a value may hold more of them: "--record=a=b.rec" names
    // the file "a=b.rec".
    if (const size_t eq = name.find('='); eq != std::string_view::npos) {
      attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Found found = FindOption(name);
    if (!found.option) return Unknown(argument);
    const OptionSpec& option = *found.option;
    // Built from the name as typed, so a complaint about "--windowed=1" speaks of --windowed and
    // not of --fullscreen.
    const std::string shown = "--" + std::string(name);
    // Only an attached value can be noticed here. In "--mute yes" the "yes" is read as the next
    // argument and refused as a stray one.
    if (option.kind != Kind::Value && attached) return Refuse("option '" + shown + "' takes no value");
    switch (option.kind) {
      case Kind::Switch:
        // `setting` returns a reference to the option's own bool, so the two forms of a switch
        // overwrite each other and the last one counts.
        option.setting(result_.options) = found.switch_value;
        return;
      case Kind::Flag:
        option.act(result_);
        return;
      case Kind::Value:
        break;
    }
    // This test guards the read below from going past the last argument.
    if (!attached && next_ >= arguments_.size()) return Refuse("option '" + shown + "' needs a value");
    // The next argument is taken whatever it looks like: "--record --mute" records into a file
    // named "--mute". Moving next_ on keeps the loop from reading the value again as an option.
    const std::string_view value = attached ? *attached : arguments_[next_++];
    if (const Refusal refusal = option.take(result_, value)) Refuse(shown + " " + *refusal);
  }

  // Each check returns at its first refusal, so the order decides which message a line with
  // several mistakes gets. An empty path stands for an option that was not given.
  void CheckRecordingOptions() {
    const Options& o = result_.options;
    // Each test adds 0 or 1, so a sum above 1 means that two or more of the commands were asked
    // for.
    if (!o.record_path.empty() + !o.replay_path.empty() + !o.verify_path.empty() + !o.info_path.empty() + o.scores > 1)
      return Refuse("--record, --replay, --verify, --info and --scores go one at a time");
    if (!o.submit_path.empty() && (!o.record_path.empty() || !o.replay_path.empty() || !o.verify_path.empty() ||
                                   !o.info_path.empty() || o.scores || !o.render_path.empty()))
      return Refuse("--submit goes alone, not with --record, --replay, --verify, --info, --scores or --render");
    // The conflicts with --submit are settled above, so this speaks only to a line whose sole
    // fault is a missing board or name.
    if (!o.submit_path.empty() && (o.board_url.empty() || o.player_name.empty()))
      return Refuse("--submit FILE needs --board URL and --name NAME");
    // The reverse case: without --submit these two would do nothing, and saying so is better than
    // silently ignoring them.
    if (o.submit_path.empty() && (!o.board_url.empty() || !o.player_name.empty()))
      return Refuse("--board and --name go with --submit");
    if (!o.render_path.empty() && (!o.record_path.empty() || !o.replay_path.empty() || !o.verify_path.empty() ||
                                   !o.info_path.empty() || o.scores))
      return Refuse("--render goes alone, not with --record, --replay, --verify, --info or --scores");
    // With the line below, ties the two together: from here on either both are set or neither is.
    if (!o.render_path.empty() && o.render_output.empty()) return Refuse("--render needs --output NAME");
    if (o.render_path.empty() && !o.render_output.empty()) return Refuse("--output goes with --render");
    if (!o.render_path.empty() && !o.platform.dump_screen_path.empty())
      return Refuse("--render writes nothing but its --output: no --dump-screen with it");
    // Tests the flag and not the number, so that "--from 0" without --replay is refused too.
    if (o.replay_from_given && o.replay_path.empty()) return Refuse("--from goes with --replay");
    if (!o.verify_path.empty() && !o.platform.dump_screen_path.empty())
      return Refuse("--verify writes nothing but its verdict: no --dump-screen with it");
    if (!o.info_path.empty() && !o.platform.dump_screen_path.empty())
      return Refuse("--info writes nothing but its summary: no --dump-screen with it");
  }

  // The game takes options only: an argument that is none, or anything after
  // the "--" that ends them, is refused.
  void Unexpected(std::string_view argument) {
    Refuse("unexpected argument '" + std::string(argument) + "': the game takes options only (see --help)");
  }

  void Unknown(std::string_view argument) { Refuse("unknown option '" + std::string(argument) + "' (see --help)"); }

  // Changing the action is what ends the loop in Parse. The message is simply overwritten, so
  // callers return right after refusing to keep the first one.
  void Refuse(std::string message) {
    result_.action = CommandLine::Action::Refuse;
    result_.error = std::move(message);
  }

  std::span<const std::string_view> arguments_;
  // The first argument not yet read; it moves past an option and again past a value taken from the
  // following argument.
  size_t next_ = 0;
  CommandLine result_;
};

// Gives "--speed N" for a value, "--mute, --sound" for a switch and "--help" for a flag.
std::string Usage(const OptionSpec& o) {
  std::string usage("--");
  usage.append(o.name);
  if (o.kind == Kind::Value) usage.append(" ").append(o.value_name);
  if (o.kind == Kind::Switch) usage.append(", --").append(o.off_name);
  return usage;
}

// The option's usage, and its help beside it from column 24, on as many
// lines as it takes.
std::string HelpEntry(const OptionSpec& o) {
  constexpr size_t kHelpColumn = 24;
  std::string entry = "  " + Usage(o);
  // "  --speed N" is 11 long and gets 13 blanks to reach column 24. "  --fullscreen, --windowed"
  // is 26 long, so its help begins on a line of its own. The + 1 leaves at least two blanks
  // between usage and help: 22 characters still fit, 23 do not.
  entry += entry.size() + 1 < kHelpColumn ? std::string(kHelpColumn - entry.size(), ' ') : "\n" + std::string(kHelpColumn, ' ');
  // A line break in the help text is followed by the indent, so the table's texts carry no blanks
  // of their own for it.
  for (const char c : o.help) entry += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
  return entry + "\n";
}

}  // namespace

// A view of the table itself, valid for the whole run; nothing is copied.
std::span<const OptionSpec> AllOptions() { return kOptions; }

// `start` is copied into the result, so the caller's options stay as they were even when the line
// is refused.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments, const Options& start) {
  return Parser(arguments, start).Parse();
}

std::optional<std::string> ApplySetting(std::string_view name, std::string_view value, Options& options) {
  // A file sets a switch by its name alone, as true or false.
  const Found found = FindOption(name);
  const OptionSpec* option = found.option;
  // An off name is unknown here, so "windowed = true" is refused and a switch has one spelling in
  // a file. Options of the command line alone, such as "record", get the same answer.
  if (!option || !option->in_settings || !found.switch_value) return "unknown setting " + Quoted(name);
  if (option->kind == Kind::Switch) {
    // The text has to match exactly: "True", "yes" and "1" are refused.
    if (value != "true" && value != "false")
      return std::string(name) + " wants true or false, not " + Quoted(value);
    option->setting(options) = value == "true";
    return std::nullopt;
  }
  // `take` works on a whole CommandLine, so a scratch one is lent to it and only its options are
  // copied back. Its speed_given is dropped, so a speed from the file does not pass for one given
  // on the command line.
  CommandLine taken;
  taken.options = options;
  // Returning before the copy below leaves `options` untouched by a refused value.
  if (const Refusal refusal = option->take(taken, value)) return std::string(name) + " " + *refusal;
  options = taken.options;
  return std::nullopt;
}

// main asks this before it runs a command of its own, so a new command without a window has to be
// added to the last line here as well.
bool OpensWindow(const CommandLine& command_line) {
  // The help, the version and a refusal only print, whatever options were read before them.
  if (command_line.action != CommandLine::Action::Play) return false;
  const Options& o = command_line.options;
  if (!o.record_path.empty() || !o.replay_path.empty()) return true;
  // With no file to verify, sum up, submit or render and no --scores, what is left is a plain
  // game.
  return o.verify_path.empty() && o.info_path.empty() && o.submit_path.empty() && o.render_path.empty() && !o.scores;
}

std::string HelpText() {
  std::string text =
      "Usage: vorquoda [OPTION]...\n"
      "Shoot down the planes before they reach the towers. Keypad digits (or the\n"
      "digits above the letters) move the sight, the space bar fires, Escape quits.\n"
      "A game controller plays too: the d-pad or the left stick moves the sight, the\n"
      "south button or the right shoulder fires, Start starts, Back quits. Print\n"
      "Screen saves the picture as a PNG; Pause (or the controller's Guide button)\n"
      "holds the game until the next key.\n"
      "\n"
      "In a replay: space or P pauses; a period or the right arrow steps one pass, a\n"
      "comma or the left arrow one back; + and - (or ] and [) play faster and slower,\n"
      "x1/4 to x16; N jumps to the next hit, T to the next tower strike, Home to the\n"
      "start, digits then Enter to that pass; Escape stops it.\n"
      "\n";
  // Follows the table, so a new row shows up in the help without a change here.
  for (const OptionSpec& o : kOptions) text += HelpEntry(o);
  // The nine names listed here, and the limits of 500 games, 20 MiB and ten best, are written out
  // by hand. They have to be kept in step with the table's in_settings rows and with the defaults
  // of KeptBound.
  text +=
      "\n"
      "Settings are read from $XDG_CONFIG_HOME/vorquoda/settings (else\n"
      "~/.config/vorquoda/settings): lines 'name = value' with the long names of\n"
      "speed, scale, fullscreen, mute, volume, screenshot-dir, messages, keep-games\n"
      "and again, switches as true or false, '#' for comments. Options given here\n"
      "win over the file.\n"
      "\n"
      "Every game played in the window is kept in $XDG_DATA_HOME/vorquoda/games\n"
      "(else ~/.local/share/vorquoda/games), at most 500 games and 20 MiB, the\n"
      "oldest going first but never the ten best; --scores shows the best.\n"
      "\n"
      "The title picture is read from the file 'quoda' in the current directory, or\n"
      "else from the game's installed data (see 'man vorquoda').\n";
  return text;
}

// VQ_VERSION is joined to the text beside it by the compiler, so it must be defined as a string
// literal.
std::string VersionText() { return "vorquoda " VQ_VERSION "\n"; }

}  // namespace vq
