// The player's settings file: "name = value" lines with the long names of the
// options, read over the defaults before the command line goes over both.
// The game reads it and never writes it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace vq {

// $XDG_CONFIG_HOME/vorquoda/settings when that is set to an absolute path,
// else $HOME/.config/vorquoda/settings; empty when neither is known.
std::string SettingsFilePath(const char* xdg_config_home, const char* home);

// Takes the lines of `text` over `options`. Blank lines and comments (from a
// '#' at the start of a line or after a blank to its end) say nothing; every
// other line is "name = value". Each line that is wrong leaves the option as
// it was and gives one complaint: the file's name, the line's number and what
// is wrong.
std::vector<std::string> ReadSettings(std::string_view text, std::string_view file_name, Options& options);

// The options of a run: the command line over the settings file at `path`
// over the defaults. The file is not read with --no-settings, for the
// actions that do not play, or when `path` is empty or names no file; what
// is wrong with it goes to `complaints`, one line each.
CommandLine ParseOptions(std::span<const std::string_view> arguments, const std::string& path,
                         std::vector<std::string>& complaints);

}  // namespace vq
