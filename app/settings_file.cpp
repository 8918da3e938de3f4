/*
 * Layers a settings file between the built-in defaults and the command line. ParseOptions parses
 * the arguments once to learn whether the file matters, has LoadFile fetch its text, lets
 * ReadSettings pass each line through ReadLine to ApplySetting, then parses the arguments again
 * over the result. Problems travel as text beside the result, so a bad line or an unreadable file
 * never stops the run.
 */
#include "app/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vq {
namespace {

// A settings file is a few lines; anything far larger is not one.
constexpr size_t kLargestFile = 64 * 1024;

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The line without its comment.
std::string_view WithoutComment(std::string_view line) {
  // A '#' inside a word is part of it: "a = b#c # d" is cut before the second '#', leaving the
  // value "b#c".
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || kBlanks.find(line[i - 1]) != std::string_view::npos)) return line.substr(0, i);
  return line;
}

// What is wrong with one line; nullopt when it is taken or says nothing.
std::optional<std::string> ReadLine(std::string_view line, Options& options) {
  line = Trimmed(WithoutComment(line));
  if (line.empty()) return std::nullopt;
  // Splits at the first '=', so a value may itself contain '='.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "expected 'name = value', not '" + std::string(line) + "'";
  const std::string_view name = Trimmed(line.substr(0, eq));
  if (name.empty()) return "a name is missing before '='";
  return ApplySetting(name, Trimmed(line.substr(eq + 1)), options);
}

// The file's text; nullopt when there is no such file, or when it cannot be
// read (said in `complaint`). Never waits: a pipe or a device in its place
// is refused.
std::optional<std::string> LoadFile(const std::string& path, std::string& complaint) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang here; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // An absent file leaves `complaint` empty, which is how the caller tells it from one that
    // failed to open.
    if (errno != ENOENT && errno != ENOTDIR) complaint = std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::string> text;
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &info) != 0) {
    complaint = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    complaint = "not a plain file";
  } else {
    text.emplace();
    char block[4096];
    for (;;) {
      const ssize_t n = read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) complaint = std::strerror(errno);
      // Tested before the block is appended: exactly 64 KiB is accepted, one byte more is refused.
      // The loop also stops on any complaint, so `complaint` must come in empty.
      if (n > 0 && text->size() + n > kLargestFile) complaint = "larger than " + std::to_string(kLargestFile / 1024) + " KiB";
      if (n <= 0 || !complaint.empty()) break;
      text->append(block, static_cast<size_t>(n));
    }
    // Drops what was read before a failure, so half a file is never applied.
    if (!complaint.empty()) text.reset();
  }
  close(fd);
  return text;
}

}  // namespace

std::string SettingsFilePath(const char* xdg_config_home, const char* home) {
  // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
  if (xdg_config_home && xdg_config_home[0] == '/') return std::string(xdg_config_home) + "/vorquoda/settings";
  if (home && home[0] != '\0') return std::string(home) + "/.config/vorquoda/settings";
  return {};
}

std::vector<std::string> ReadSettings(std::string_view text, std::string_view file_name, Options& options) {
  std::vector<std::string> complaints;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (const std::optional<std::string> wrong = ReadLine(line, options))
      complaints.push_back(std::string(file_name) + ":" + std::to_string(number) + ": " + *wrong +
                           "; the line is ignored");
  }
  return complaints;
}

CommandLine ParseOptions(std::span<const std::string_view> arguments, const std::string& path,
                         std::vector<std::string>& complaints) {
  const CommandLine defaults_only = ParseCommandLine(arguments);
  if (defaults_only.action != CommandLine::Action::Play || !defaults_only.read_settings || path.empty())
    return defaults_only;
  std::string complaint;
  const std::optional<std::string> text = LoadFile(path, complaint);
  if (!complaint.empty()) complaints.push_back(path + ": " + complaint + "; the settings are not read");
  if (!text) return defaults_only;
  Options start;
  for (std::string& c : ReadSettings(*text, path, start)) complaints.push_back(std::move(c));
  // The second parse starts from the file's values, so an option given in the arguments wins.
  return ParseCommandLine(arguments, start);
}

}  // namespace vq
