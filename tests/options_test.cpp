#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

using Action = CommandLine::Action;

CommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

TEST(Options, WithoutOptionsTheGameRunsAsItAlwaysHas) {
  const CommandLine c = Parse({});
  EXPECT_EQ(c.action, Action::Play);
  EXPECT_EQ(c.options.platform.passes_per_second, 1750);
  EXPECT_EQ(c.options.platform.dump_screen_path, "");
  EXPECT_EQ(c.options.machine.scale, 0);
  EXPECT_FALSE(c.options.machine.fullscreen);
  EXPECT_FALSE(c.options.machine.mute);
}

TEST(Options, EveryOptionSetsWhatItSays) {
  const CommandLine c =
      Parse({"--speed", "900", "--scale", "3", "--fullscreen", "--mute", "--dump-screen", "end.png"});
  ASSERT_EQ(c.action, Action::Play) << c.error;
  EXPECT_EQ(c.options.platform.passes_per_second, 900);
  EXPECT_EQ(c.options.machine.scale, 3);
  EXPECT_TRUE(c.options.machine.fullscreen);
  EXPECT_TRUE(c.options.machine.mute);
  EXPECT_EQ(c.options.platform.dump_screen_path, "end.png");

  const CommandLine joined = Parse({"--speed=0", "--scale=2", "--dump-screen=a b.png"});
  ASSERT_EQ(joined.action, Action::Play) << joined.error;
  EXPECT_EQ(joined.options.platform.passes_per_second, 0);  // unpaced
  EXPECT_EQ(joined.options.machine.scale, 2);
  EXPECT_EQ(joined.options.platform.dump_screen_path, "a b.png");

  EXPECT_EQ(Parse({"--speed", "437.5"}).options.platform.passes_per_second, 437.5);
}

TEST(Options, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).action, Action::ShowHelp);
  EXPECT_EQ(Parse({"--mute", "--version"}).action, Action::ShowVersion);
  EXPECT_EQ(VersionText(), "vorquoda " VQ_VERSION "\n");
  EXPECT_NE(HelpText().find("--dump-screen FILE"), std::string::npos);
}

TEST(Options, UnknownOptionsAndBadValuesAreRefusedWithOneLine) {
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
      {"--help=me"},           {"--fullscreen", "--bogus"},
  };
  for (const auto& arguments : refused) {
    const CommandLine c = ParseCommandLine(arguments);
    std::string shown;
    for (auto a : arguments) shown += std::string(a) + " ";
    EXPECT_EQ(c.action, Action::Refuse) << shown;
    EXPECT_FALSE(c.error.empty()) << shown;
    EXPECT_EQ(c.error.find('\n'), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace vq
