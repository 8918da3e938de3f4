#include "host/posix/screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/posix/fed_process.h"
#include "host/posix/png_writer.h"

extern char** environ;

namespace vq::host {
namespace {

// The desktop's helper answers at once; a hung one is not waited for longer.
constexpr auto kHelperPatience = std::chrono::seconds(1);
// Names tried for one second before giving up: a folder this full of them
// is a fault of its own.
constexpr int kMostAttempts = 1000;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first line `xdg-user-dir PICTURES` prints; empty when it cannot be run
// or says nothing in time.
std::string DesktopPicturesFolder() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  InitChildSpawnAttributes(attributes);
  char name[] = "xdg-user-dir", which[] = "PICTURES";
  char* argv[] = {name, which, nullptr};
  pid_t child = -1;
  const bool started = posix_spawnp(&child, name, &actions, &attributes, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kHelperPatience;
  while (started && answer.find('\n') == std::string::npos && answer.size() < 4096) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char block[512];
    const ssize_t n = read(out[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(block, static_cast<size_t>(n));
  }
  close(out[0]);
  if (started) {
    kill(child, SIGKILL);  // long gone when it answered
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return answer.substr(0, answer.find('\n'));
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

std::string ScreenshotFolder(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  if (const std::string pictures = DesktopPicturesFolder(); pictures.starts_with('/') && IsFolder(pictures))
    return pictures;
  if (const char* home = std::getenv("HOME"); home && IsFolder(home)) return home;
  return ".";
}

std::string ScreenshotName(const std::tm& when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &when);
  std::string name = std::string("vorquoda-") + stamp;
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  return name.append(".png");
}

ScreenshotResult SaveScreenshot(const uint8_t* pixels, const std::string& folder, const std::tm& when) {
  ScreenshotResult result;
  for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
    const std::string path = Joined(folder, ScreenshotName(when, attempt));
    // The name is claimed first, so that no file there is ever written over.
    const int claimed = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (claimed < 0 && errno == EEXIST) continue;
    if (claimed < 0) {
      result.reason = std::strerror(errno);
      result.message = "screenshot not saved: " + path + ": " + result.reason;
      return result;
    }
    // Written through the descriptor that claimed the name: the path is never
    // opened again, so nothing put in its place meanwhile (a link to another
    // of the player's files) is ever written.
    std::string error;
    if (!WriteIndexedPng(claimed, path, pixels, kScreenWidth, kScreenHeight, error)) {
      unlink(path.c_str());
      result.reason = "the picture could not be written";
      result.message = "screenshot not saved: " + error;
      return result;
    }
    result.saved = true;
    result.path = path;
    result.message = "screenshot saved as " + path;
    return result;
  }
  result.reason = "too many this second already";
  result.message = "screenshot not saved: " + folder + " holds too many of this second's already";
  return result;
}

ScreenshotResult TakeScreenshot(const uint8_t* pixels, const std::string& chosen) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SaveScreenshot(pixels, ScreenshotFolder(chosen), local);
}

}  // namespace vq::host
