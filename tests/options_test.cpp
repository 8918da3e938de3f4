/*
 * Feeds argument lists to the command-line parser and compares the outcome: an action (play, show
 * help, show version or refuse), the filled-in options, the error text, and the flags telling
 * whether the settings file is to be read and whether a speed was given. The parser can start from
 * options that already hold values, so a setting is applied to an Options first and the command
 * line is then laid over it. The last test carries that chain one step further, into the choice of
 * a replay's pace. The remaining tests hold the help text against the option table and the
 * defaults, so the two cannot drift apart unnoticed.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include "record/replay.h"

#include <optional>
#include <vector>

namespace vq {
namespace {

using Action = CommandLine::Action;

// Takes the vector by value so that a test can write a braced list in the call. The starting
// options are left at the parser's default; tests that need others call ParseCommandLine
// themselves.
CommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

// Joins the arguments for a failure message, with a space after each one. An empty argument
// therefore shows only as an extra space.
std::string Shown(const std::vector<std::string_view>& arguments) {
  std::string shown;
  for (auto a : arguments) shown += std::string(a) + " ";
  return shown;
}

TEST(Options, WithoutOptionsTheGameRunsAsItAlwaysHas) {
  const CommandLine c = Parse({});
  EXPECT_EQ(c.action, Action::Play);
  EXPECT_TRUE(c.read_settings);
  EXPECT_EQ(c.options.platform.passes_per_second, 1750);
  EXPECT_EQ(c.options.platform.dump_screen_path, "");
  // No accepted --scale gives 0, since the option takes 1 to 16, so this default stays distinct
  // from every scale a player can ask for.
  EXPECT_EQ(c.options.machine.scale, 0);
  EXPECT_FALSE(c.options.machine.fullscreen);
  EXPECT_FALSE(c.options.machine.mute);
  EXPECT_EQ(c.options.machine.volume, 100);
  EXPECT_EQ(c.options.machine.screenshot_dir, "");
  EXPECT_TRUE(c.options.keep_games);
  EXPECT_TRUE(c.options.again);
  EXPECT_FALSE(c.options.scores);
}

TEST(Options, EveryOptionSetsWhatItSays) {
  // The values stand here as arguments of their own, after the option's name. The second half of
  // the test uses the other spelling, with "=" inside one argument.
  const CommandLine c = Parse({"--speed", "900", "--scale", "3", "--fullscreen", "--mute", "--dump-screen", "end.png",
                               "--volume", "35", "--screenshot-dir", "shots"});
  // An ASSERT, so that a refusal prints the parser's error and stops there, instead of adding a
  // failure for each option left unset.
  ASSERT_EQ(c.action, Action::Play) << c.error;
  EXPECT_EQ(c.options.platform.passes_per_second, 900);
  EXPECT_EQ(c.options.machine.scale, 3);
  EXPECT_TRUE(c.options.machine.fullscreen);
  EXPECT_TRUE(c.options.machine.mute);
  EXPECT_EQ(c.options.platform.dump_screen_path, "end.png");
  EXPECT_EQ(c.options.machine.volume, 35);
  EXPECT_EQ(c.options.machine.screenshot_dir, "shots");

  // The value is what follows the "=", up to the end of the argument, spaces included: "a b.png"
  // stays one path. The zeros for speed and volume are real values at the bottom of their ranges
  // and must not be taken for "not given".
  const CommandLine joined = Parse({"--speed=0", "--scale=2", "--dump-screen=a b.png", "--volume=0"});
  ASSERT_EQ(joined.action, Action::Play) << joined.error;
  EXPECT_EQ(joined.options.platform.passes_per_second, 0);  // unpaced
  EXPECT_EQ(joined.options.machine.scale, 2);
  EXPECT_EQ(joined.options.platform.dump_screen_path, "a b.png");
  EXPECT_EQ(joined.options.machine.volume, 0);

  EXPECT_FALSE(Parse({"--no-settings"}).read_settings);

  EXPECT_EQ(Parse({"--record", "a.rec"}).options.record_path, "a.rec");
  EXPECT_EQ(Parse({"--replay=b.rec", "--speed", "0"}).options.replay_path, "b.rec");
  // --from is valid only next to --replay; alone it is refused, as a later test checks.
  EXPECT_EQ(Parse({"--replay", "b.rec", "--from", "12345"}).options.replay_from, 12345u);
  EXPECT_EQ(Parse({"--verify", "c.rec"}).options.verify_path, "c.rec");
  EXPECT_EQ(Parse({"--info", "d.rec"}).options.info_path, "d.rec");
  EXPECT_FALSE(Parse({"--info", "d.rec"}).read_settings) << "a summary is the same for every player";
  EXPECT_FALSE(Parse({"--no-keep"}).options.keep_games);
  EXPECT_FALSE(Parse({"--no-again"}).options.again);
  EXPECT_TRUE(Parse({"--no-keep", "--keep-games"}).options.keep_games);
  EXPECT_TRUE(Parse({"--scores"}).options.scores);
  EXPECT_FALSE(Parse({"--scores"}).read_settings) << "the hall of fame is the folder's, whatever the settings";
  // --submit needs both --board and --name; the refused lists below leave out one or the other.
  // The name has angle brackets and a space to show that the parser hands it on exactly as typed,
  // without escaping it.
  const CommandLine submit = Parse({"--submit", "e.rec", "--board", "http://b/", "--name", "<ann> 1"});
  ASSERT_EQ(submit.action, Action::Play) << submit.error;
  EXPECT_EQ(submit.options.submit_path, "e.rec");
  EXPECT_EQ(submit.options.board_url, "http://b/");
  EXPECT_EQ(submit.options.player_name, "<ann> 1");
  EXPECT_FALSE(submit.read_settings);
}

// --speed takes 0 (unpaced) or a whole rate the pacer can keep, and nothing
// else: no fractions, no tiny rates whose period would not fit its clock.
TEST(Options, SpeedTakesZeroOrAWholeRateUpToAMillion) {
  // The large numbers guard the order of conversion and range check. 4294967296 is 2^32, which cut
  // down to 32 bits would become 0 and pass as unpaced; 99999999999999999999 does not fit 64 bits
  // either. 1000001 is the first rate past the limit. An empty {} in the second column is nullopt,
  // while 0 is a rate that must be accepted.
  const struct {
    std::string_view text;
    std::optional<uint32_t> rate;  // nullopt: refused
  } cases[] = {
      {"0", 0},          {"1", 1},           {"1750", 1750},        {"1000000", 1'000'000},
      {"1000001", {}},   {"4294967296", {}}, {"99999999999999999999", {}},
      {"0.0000001", {}}, {"1e-10", {}},      {"437.5", {}},         {"1.0", {}},
      {"-1", {}},        {"-0.5", {}},       {"1e3", {}},           {"0x10", {}},
      {"", {}},          {" 5", {}},         {"5 ", {}},            {"inf", {}},
  };
  for (const auto& c : cases) {
    // The text goes in as a separate argument, so "-1" also shows that whatever follows --speed is
    // taken as its value, even with a leading dash: the error must complain about the value, not
    // about an unknown option.
    const CommandLine parsed = Parse({"--speed", c.text});
    if (c.rate) {
      ASSERT_EQ(parsed.action, Action::Play) << c.text << ": " << parsed.error;
      EXPECT_EQ(parsed.options.platform.passes_per_second, *c.rate) << c.text;
    } else {
      ASSERT_EQ(parsed.action, Action::Refuse) << c.text;
      EXPECT_EQ(parsed.error, "--speed wants 0 (unpaced) or a whole number of passes per second from 1 to 1000000, "
                              "not '" + std::string(c.text) + "'");
    }
  }
}

// "--" ends the options; the game takes no other arguments, before it or
// after it.
TEST(Options, DoubleDashEndsTheOptionsAndNothingMayFollowThem) {
  const CommandLine ended = Parse({"--mute", "--"});
  ASSERT_EQ(ended.action, Action::Play) << ended.error;
  EXPECT_TRUE(ended.options.machine.mute);
  // Only the first "--" is special: in the row of three, the second is already an unexpected
  // argument and is the one named. A lone "-" counts as an argument, not an option, and even an
  // empty argument is refused, shown as '' in the error.
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view shown;  // the argument the error names
  } refused[] = {
      {{"--", "--mute"}, "--mute"},   {{"--", "quoda"}, "quoda"},     {{"quoda"}, "quoda"},
      {{"--mute", "x.png"}, "x.png"}, {{"-"}, "-"},                   {{"--", "--", "--"}, "--"},
      {{"--speed", "5", "--", ""}, ""},
  };
  for (const auto& c : refused) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    ASSERT_EQ(parsed.action, Action::Refuse) << Shown(c.arguments);
    EXPECT_EQ(parsed.error, "unexpected argument '" + std::string(c.shown) + "': the game takes options only (see --help)");
  }
  EXPECT_EQ(Parse({"--help", "--", "x"}).action, Action::ShowHelp) << "help is shown before the rest is looked at";
}

// Each switch has a form that undoes the other; the last one given wins, over
// what the command line started from.
TEST(Options, BothFormsOfEverySwitchAndTheLastWins) {
  // Starts with both switches on, so that --windowed and --sound have something to undo. From the
  // defaults, where both are already off, a form that did nothing would pass as well.
  Options on;
  on.machine.fullscreen = on.machine.mute = true;
  // Each row also checks the switch it does not name: --windowed from `on` must leave mute true.
  // In the longest row fullscreen goes off then on, and mute off then on, ending true for both.
  // The row without arguments shows that the starting options come through untouched.
  const struct {
    std::vector<std::string_view> arguments;
    Options start;
    bool fullscreen, mute;
  } cases[] = {
      {{"--fullscreen"}, {}, true, false},
      {{"--windowed"}, on, false, true},
      {{"--mute"}, {}, false, true},
      {{"--sound"}, on, true, false},
      {{"--fullscreen", "--windowed"}, {}, false, false},
      {{"--windowed", "--fullscreen", "--sound", "--mute"}, {}, true, true},
      {{}, on, true, true},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, c.start);
    ASSERT_EQ(parsed.action, Action::Play) << Shown(c.arguments) << parsed.error;
    EXPECT_EQ(parsed.options.machine.fullscreen, c.fullscreen) << Shown(c.arguments);
    EXPECT_EQ(parsed.options.machine.mute, c.mute) << Shown(c.arguments);
  }
  EXPECT_FALSE(Parse({"--messages", "--no-messages"}).options.machine.messages);
  EXPECT_TRUE(Parse({"--no-messages", "--messages"}).options.machine.messages);
}

TEST(Options, HelpAndVersionNeverReadTheSettings) {
  EXPECT_EQ(Parse({"--help"}).action, Action::ShowHelp);
  EXPECT_EQ(Parse({"-h"}).action, Action::ShowHelp);
  EXPECT_FALSE(Parse({"--help"}).read_settings);
  EXPECT_EQ(Parse({"--mute", "--version"}).action, Action::ShowVersion);
  EXPECT_FALSE(Parse({"--version"}).read_settings);
  // VQ_VERSION is joined to its neighbours by the compiler, so it has to be defined as a string
  // literal, quotes included.
  EXPECT_EQ(VersionText(), "vorquoda " VQ_VERSION "\n");
}

// The help names every option of the table and both forms of each switch,
// on lines that fit a terminal.
TEST(Options, TheHelpTellsEveryOption) {
  const std::string help = HelpText();
  // Walks the parser's own table, so an option added there without a word in the help fails here
  // with no change to the test. Only a switch is asked for its off_name.
  for (const OptionSpec& o : AllOptions()) {
    EXPECT_NE(help.find("--" + std::string(o.name)), std::string::npos) << o.name;
    if (o.kind == OptionSpec::Kind::Switch) {
      EXPECT_NE(help.find("--" + std::string(o.off_name)), std::string::npos);
    }
  }
  EXPECT_NE(help.find("--dump-screen FILE"), std::string::npos);
  EXPECT_NE(help.find("--volume PERCENT"), std::string::npos);
  // Measures each line without its newline, so 80 bytes pass and 81 fail. `start` then moves to
  // just past the newline found.
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

// The ranges and defaults the help tells are those the game has.
TEST(Options, TheHelpTellsTheRangesAndDefaultsThatHold) {
  const std::string help = HelpText();
  // Builds the expected words from the constants and default-constructed options, so changing a
  // default without the help following it fails. The closing semicolon pins the last digit:
  // "(default 1750;" would not match a help that said 17500.
  const std::string told[] = {
      "from 1 to " + std::to_string(kFastestPassRate) + " (default " +
          std::to_string(PlatformOptions{}.passes_per_second) + ";",
      "0 to " + std::to_string(host::kFullVolume) + " (default " + std::to_string(host::SdlMachineOptions{}.volume) +
          ";",
  };
  for (const std::string& words : told) EXPECT_NE(help.find(words), std::string::npos) << words << "\n" << help;
}

TEST(Options, UnknownOptionsAndBadValuesAreRefusedWithOneLine) {
  // Beyond bad values and missing ones, the rows cover combinations whose parts are each valid
  // alone: two modes at once, --dump-screen with --verify or --info, --from without --replay, and
  // --submit without its companions or next to another mode. A switch given a value with "=" is
  // refused whatever the value says.
  const std::vector<std::vector<std::string_view>> refused = {
      {"--sped", "10"},        {"-x"},
      {"quoda"},               {"--speed"},
      {"--speed", "fast"},     {"--speed", "-1"},
      {"--speed", "12abc"},    {"--speed", ""},
      {"--speed", "1e999"},    {"--speed", "nan"},
      {"--scale", "0"},        {"--scale", "17"},
      {"--scale", "2.5"},      {"--scale", "99999999999999999999"},
      {"--scale"},             {"--dump-screen"},
      {"--dump-screen", ""},   {"--mute=yes"},
      {"--sound=no"},          {"--windowed=1"},
      {"--help=me"},           {"--fullscreen", "--bogus"},
      {"--volume", "101"},     {"--volume", "-1"},
      {"--volume", "50%"},     {"--volume", "12.5"},
      {"--volume"},            {"--screenshot-dir", ""},
      {"--screenshot-dir"},    {"--no-settings=1"},
      {"-"},
      {"--record"},            {"--record", ""},
      {"--replay="},           {"--verify"},
      {"--record", "a", "--replay", "b"},
      {"--verify", "a", "--replay", "b"},
      {"--verify", "a", "--dump-screen", "b.png"},
      {"--info"},              {"--info", ""},
      {"--info", "a", "--verify", "b"},
      {"--info", "a", "--dump-screen", "b.png"},
      {"--from", "10"},        {"--replay", "b", "--from", "-1"},
      {"--replay", "b", "--from", "1e3"}, {"--replay", "b", "--from"},
      {"--submit", "a"},       {"--submit", "a", "--board", "u"},
      {"--board", "u"},        {"--name", "n"},
      {"--submit", "a", "--board", "", "--name", "n"},
      {"--submit", "a", "--board", "u", "--name", "n", "--verify", "b"},
      {"--submit", "a", "--board", "u", "--name", "n", "--render", "b", "--output", "b.mkv"},
  };
  for (const auto& arguments : refused) {
    const CommandLine c = ParseCommandLine(arguments);
    // EXPECT, not ASSERT, so that one list wrongly accepted does not hide the results of those
    // after it.
    EXPECT_EQ(c.action, Action::Refuse) << Shown(arguments);
    EXPECT_FALSE(c.error.empty()) << Shown(arguments);
    EXPECT_EQ(c.error.find('\n'), std::string::npos) << Shown(arguments);
  }
  EXPECT_EQ(Parse({"--volume", "x"}).error, "--volume wants a percentage, a whole number from 0 to 100, not 'x'");
  EXPECT_EQ(Parse({"--sound=no"}).error, "option '--sound' takes no value");
  // The same sentence answers any clash tried here, whichever two modes are given, so it names the
  // whole group and not the offending pair.
  EXPECT_EQ(Parse({"--scores", "--info", "b"}).error, "--record, --replay, --verify, --info and --scores go one at a time");
  EXPECT_EQ(Parse({"--record", "a", "--verify", "b"}).error,
            "--record, --replay, --verify, --info and --scores go one at a time");
  EXPECT_EQ(Parse({"--from", "10"}).error, "--from goes with --replay");
}

// The file's lines go through the same checks as the command line, under the
// names without "--", and only for the options a file may set.
TEST(Options, SettingsTakeTheLongNamesWithTheSameChecks) {
  // A switch is set under its on-name only, with exactly "true" or "false" in lower case: a file
  // says fullscreen = false, since "windowed" is refused. Options that choose what this one run
  // does, such as record, info or help, are refused as well.
  const struct {
    std::string_view name, value;
    bool taken;
  } cases[] = {
      {"speed", "300", true},        {"speed", "fast", false},   {"scale", "4", true},
      {"scale", "17", false},        {"fullscreen", "true", true}, {"fullscreen", "yes", false},
      {"fullscreen", "", false},     {"mute", "false", true},    {"mute", "TRUE", false},
      {"volume", "0", true},         {"volume", "100", true},    {"volume", "101", false},
      {"screenshot-dir", "/tmp/x y", true}, {"screenshot-dir", "", false},
      {"windowed", "true", false},   {"sound", "true", false},   {"dump-screen", "a.png", false},
      {"help", "true", false},       {"no-settings", "true", false}, {"--speed", "300", false},
      {"Speed", "300", false},       {"record", "a.rec", false}, {"verify", "a.rec", false},
      {"info", "a.rec", false},      {"messages", "false", true}, {"no-messages", "true", false},
      {"keep-games", "false", true}, {"keep-games", "no", false}, {"no-keep", "true", false},
      {"again", "false", true},      {"no-again", "true", false}, {"scores", "true", false},
  };
  for (const auto& c : cases) {
    Options options;
    // The result is empty when the setting was taken and holds the error otherwise, hence the
    // negation in the comparison below.
    const std::optional<std::string> wrong = ApplySetting(c.name, c.value, options);
    EXPECT_EQ(!wrong, c.taken) << c.name << " = " << c.value << ": " << wrong.value_or("");
    if (wrong) {
      EXPECT_NE(wrong->find(std::string(c.name)), std::string::npos) << *wrong;
    }
  }
  Options options;
  ASSERT_FALSE(ApplySetting("scale", "4", options));
  // Works on the same Options as the line before, so the scale of 4 is there to be lost if the
  // value were stored before it was checked.
  EXPECT_EQ(ApplySetting("scale", "0", options), "scale wants a whole number from 1 to 16, not '0'");
  EXPECT_EQ(options.machine.scale, 4) << "a refused value changes nothing";
  ASSERT_FALSE(ApplySetting("fullscreen", "true", options));
  EXPECT_TRUE(options.machine.fullscreen);
  ASSERT_FALSE(ApplySetting("fullscreen", "false", options));
  EXPECT_FALSE(options.machine.fullscreen);
}

// A replay in the window keeps the pace it was recorded at: only a --speed on
// the command line plays it at another. The settings file's speed is the
// player's pace for playing, and stands only for a recording of version 1,
// which does not tell its pace.
TEST(Options, AReplayPlaysAtTheRecordingsPaceUnlessTheCommandLineSaysASpeed) {
  // The order is command line, then recording, then settings or default. In {0, {}, "1750", 1750}
  // the player types the very rate that is the default, so the number alone cannot tell that it
  // was asked for; the parser's speed_given does. A 0 is a pace in its own right, both recorded
  // and typed, and must not fall through to the next source.
  const struct {
    std::optional<uint32_t> recorded;  // nullopt: a recording of version 1
    std::optional<std::string_view> in_settings, on_command_line;
    uint32_t pace;
  } cases[] = {
      {100, {}, {}, 100},         {0, {}, {}, 0},            {100, "300", {}, 100},
      {100, {}, "0", 0},          {100, "300", "900", 900},  {0, {}, "1750", 1750},
      {std::nullopt, {}, {}, 1750}, {std::nullopt, "300", {}, 300}, {std::nullopt, "300", "900", 900},
  };
  for (const auto& c : cases) {
    Options start;
    if (c.in_settings) {
      // The setting goes into the starting options, not into the arguments, so it changes the rate
      // without counting as a speed given on the command line.
      ASSERT_FALSE(ApplySetting("speed", *c.in_settings, start));
    }
    std::vector<std::string_view> arguments = {"--replay", "game.rec"};
    if (c.on_command_line) arguments.insert(arguments.end(), {"--speed", *c.on_command_line});
    const CommandLine parsed = ParseCommandLine(arguments, start);
    ASSERT_EQ(parsed.action, Action::Play) << parsed.error;
    record::Recording recording;
    // Version and pace are kept consistent: version 2 carries a pace, version 1 leaves it empty.
    // Nothing else of the recording is filled in.
    recording.header.version = c.recorded ? 2 : 1;
    recording.header.pace = c.recorded;
    EXPECT_EQ(record::LivePace(recording, parsed.options.platform, parsed.speed_given), c.pace)
        << "recorded " << (c.recorded ? std::to_string(*c.recorded) : "-") << ", settings "
        << c.in_settings.value_or("-") << ", command line " << c.on_command_line.value_or("-");
  }
}

}  // namespace
}  // namespace vq
