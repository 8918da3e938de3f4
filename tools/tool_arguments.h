// The command line every tool here shares: its switches first, then its
// operands (file names, mostly). "--help" shows the usage, "--" ends the switches (a file name may
// then begin with '-'), and anything else that begins with '-' is refused,
// never taken for a file name.
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::tools {

struct ToolSwitch {
  std::string_view name;  // with its "--"
  std::string_view help;
};

struct ToolUsage {
  std::string_view name;
  std::string_view operands = {};  // what it takes after the switches, for the usage line
  std::string_view description = {};  // what it does, whole lines
  std::vector<ToolSwitch> switches{};
  size_t fewest_operands = 0;
  size_t most_operands = 0;
};

struct ToolArguments {
  std::vector<std::string_view> switches;
  std::vector<std::string> operands;
  bool Has(std::string_view name) const {
    for (std::string_view s : switches)
      if (s == name) return true;
    return false;
  }
};

inline std::string UsageLine(const ToolUsage& usage) {
  std::string line("Usage: ");
  line.append(usage.name);
  for (const ToolSwitch& s : usage.switches) line.append(" [").append(s.name).append("]");
  if (!usage.operands.empty()) line.append(" ").append(usage.operands);
  return line;
}

inline std::string HelpText(const ToolUsage& usage) {
  std::string text = UsageLine(usage);
  text.append("\n").append(usage.description);
  text.append("\n");
  for (const ToolSwitch& s : usage.switches) {
    std::string entry("  ");
    entry.append(s.name);
    entry.resize(std::max<size_t>(entry.size() + 2, 20), ' ');
    text.append(entry).append(s.help).append("\n");
  }
  text += "  --help            show this help and exit\n";
  return text;
}

// The tool's arguments; nullopt when the tool is to end at once with
// `status`: 0 after the help, 2 after one line about a wrong command line.
inline std::optional<ToolArguments> ParseToolArguments(int argc, char** argv, const ToolUsage& usage, int& status) {
  ToolArguments arguments;
  const auto refuse = [&](const std::string& why) -> std::optional<ToolArguments> {
    std::fprintf(stderr, "%s: %s (see --help)\n", std::string(usage.name).c_str(), why.c_str());
    status = 2;
    return std::nullopt;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      arguments.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(HelpText(usage).c_str(), stdout);
      status = std::fflush(stdout) == 0 ? 0 : 1;
      return std::nullopt;
    }
    bool known = false;
    for (const ToolSwitch& s : usage.switches) known = known || s.name == argument;
    if (!known) return refuse(std::string("unknown option '").append(argument).append("'"));
    arguments.switches.push_back(argument);
  }
  if (arguments.operands.size() < usage.fewest_operands || arguments.operands.size() > usage.most_operands)
    return refuse(usage.operands.empty() ? std::string("takes no operands") : std::string("wants ").append(usage.operands));
  return arguments;
}

}  // namespace vq::tools
