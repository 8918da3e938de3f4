#include "app/options.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace vq {
namespace {

// A whole number, the whole text and nothing else.
std::optional<long> ParseWhole(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  CommandLine Parse() {
    while (next_ < arguments_.size() && result_.action == CommandLine::Action::Play) TakeOption(arguments_[next_++]);
    return result_;
  }

 private:
  void TakeOption(std::string_view argument) {
    // "--name=value" is the same as "--name value".
    std::string_view name = argument;
    std::optional<std::string_view> attached;
    if (const size_t eq = argument.find('='); argument.starts_with("--") && eq != std::string_view::npos) {
      name = argument.substr(0, eq);
      attached = argument.substr(eq + 1);
    }
    if (name == "--help" || name == "-h") return Flag(name, attached, CommandLine::Action::ShowHelp);
    if (name == "--version") return Flag(name, attached, CommandLine::Action::ShowVersion);
    if (name == "--fullscreen") return Switch(name, attached, result_.options.machine.fullscreen);
    if (name == "--mute") return Switch(name, attached, result_.options.machine.mute);
    if (name == "--speed") return Speed(Value(name, attached));
    if (name == "--scale") return Scale(Value(name, attached));
    if (name == "--dump-screen") return DumpScreen(Value(name, attached));
    Refuse("unknown option '" + std::string(argument) + "' (see --help)");
  }

  std::optional<std::string_view> Value(std::string_view name, std::optional<std::string_view> attached) {
    if (attached) return attached;
    if (next_ < arguments_.size()) return arguments_[next_++];
    Refuse("option '" + std::string(name) + "' needs a value");
    return std::nullopt;
  }

  void Flag(std::string_view name, std::optional<std::string_view> attached, CommandLine::Action action) {
    if (attached) return Refuse("option '" + std::string(name) + "' takes no value");
    result_.action = action;
  }

  void Switch(std::string_view name, std::optional<std::string_view> attached, bool& setting) {
    if (attached) return Refuse("option '" + std::string(name) + "' takes no value");
    setting = true;
  }

  void Speed(std::optional<std::string_view> text) {
    if (!text) return;
    const std::optional<double> speed = ParseDecimal(*text);
    if (!speed || *speed < 0 || *speed > kFastestSpeed)
      return Refuse("--speed wants passes per second, 0 or more (0: unpaced), not '" + std::string(*text) + "'");
    result_.options.platform.passes_per_second = *speed;
  }

  void Scale(std::optional<std::string_view> text) {
    if (!text) return;
    const std::optional<long> scale = ParseWhole(*text);
    if (!scale || *scale < 1 || *scale > kLargestScale)
      return Refuse("--scale wants a whole number from 1 to " + std::to_string(kLargestScale) + ", not '" +
                    std::string(*text) + "'");
    result_.options.machine.scale = static_cast<int>(*scale);
  }

  void DumpScreen(std::optional<std::string_view> text) {
    if (!text) return;
    if (text->empty()) return Refuse("--dump-screen wants a file name");
    result_.options.platform.dump_screen_path = std::string(*text);
  }

  void Refuse(std::string message) {
    result_.action = CommandLine::Action::Refuse;
    result_.error = std::move(message);
  }

  std::span<const std::string_view> arguments_;
  size_t next_ = 0;
  CommandLine result_;
};

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) { return Parser(arguments).Parse(); }

std::string HelpText() {
  return "Usage: vorquoda [OPTION]...\n"
         "Shoot down the planes before they reach the towers. Keypad digits (or the\n"
         "digits above the letters) move the sight, the space bar fires, Escape quits.\n"
         "\n"
         "  --speed N          passes of the main loop per second (default 1750;\n"
         "                     0 runs it as fast as the machine allows)\n"
         "  --scale N          a window N times 640 x 480 (default: the largest that fits)\n"
         "  --fullscreen       start in full screen (Alt+Enter switches at any time)\n"
         "  --mute             no sound\n"
         "  --dump-screen FILE when the program ends, write the picture to FILE as PNG\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "The title picture is read from the file 'quoda' in the current directory.\n";
}

std::string VersionText() { return "vorquoda " VQ_VERSION "\n"; }

}  // namespace vq
