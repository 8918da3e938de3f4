#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>

#include "platform/tones.h"

namespace vq::testing {

double Rig::NowInToneTicks() {
  const auto ns = machine.clock().Now().count();
  return static_cast<double>(ns) * kTimerHz / (kToneTickNumerator * 1e9);
}

Ending RunCatching(const std::function<void()>& code) {
  try {
    code();
  } catch (const EndProgramSignal&) {
    return Ending{Ending::Ended};
  } catch (const FatalErrorSignal& failure) {
    return Ending{Ending::Failed, failure.code, failure.site};
  }
  return Ending{};
}

namespace {

// The directories the tests made, removed when the test program ends.
struct TempDirs {
  std::vector<std::string> made;
  ~TempDirs() {
    std::error_code ignored;
    for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
  }
};
TempDirs temp_dirs;

}  // namespace

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vq_test_XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (!made) return std::string();
  temp_dirs.made.push_back(made);
  return made;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunBinary(const std::string& arguments, const std::string& input,
                        const std::string& directory, int timeout_seconds) {
  const std::string in_path = directory + "/.stdin";
  const std::string out_path = directory + "/.stdout";
  const std::string err_path = directory + "/.stderr";
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // The directory is the game's home too: no test reads or writes the real one.
  const std::string command = "cd '" + directory + "' && HOME='" + directory +
                              "' XDG_CONFIG_HOME= SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " +
                              std::to_string(timeout_seconds) + " '" VQ_BINARY "' " + arguments + " <'" +
                              in_path + "' >'" + out_path + "' 2>'" + err_path + "'";
  const int raw = std::system(command.c_str());
  ProcessResult result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = ReadWholeFile(out_path);
  result.error = ReadWholeFile(err_path);
  return result;
}

}  // namespace vq::testing

namespace vq::testing {

pid_t StartBinary(const std::vector<std::string>& arguments, const std::string& directory, int input_fd,
                  int output_fd, int error_fd) {
  // Everything the child needs is made before it is forked.
  std::vector<char*> argv{const_cast<char*>(VQ_BINARY)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("SDL_AUDIODRIVER=")) environment.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fds[3] = {input_fd, output_fd, error_fd};
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0 && fds[i] != i) dup2(fds[i], i);
  // The signals the test's runner may have blocked or ignored are the child's own again.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGUSR1, SIGTSTP}) signal(sig, SIG_DFL);
  if (chdir(directory.c_str()) != 0) _exit(127);
  execve(VQ_BINARY, argv.data(), envp.data());
  _exit(127);
}

std::optional<int> WaitForExit(pid_t pid, int bound_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bound_seconds);
  int raw = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &raw, WNOHANG);
    if (ended == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return std::nullopt;
}

}  // namespace vq::testing
