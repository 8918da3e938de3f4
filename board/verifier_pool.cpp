#include "board/verifier_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/posix/posix_files.h"
#include "platform/platform.h"
#include "record/replay.h"

extern char** environ;

namespace vq::board {
namespace {

// The worker reads the recording from its standard input, by this name.
constexpr std::string_view kInputName = "/dev/stdin";
// What the verdict calls the submitted recording.
constexpr std::string_view kShownName = "recording";
// The most a worker may take of memory: many times what a replay needs.
constexpr rlim_t kWorkerMemory = rlim_t{1} << 30;

// The title picture, whatever name the game asks for it by, and no other
// file.
class PictureFiles : public host::FileSystem {
 public:
  explicit PictureFiles(std::string picture) : picture_(std::move(picture)) {}
  std::unique_ptr<host::File> OpenForReading(const std::string& name, host::FileError& error) override {
    if (::strcasecmp(name.c_str(), std::string(record::kPictureFile).c_str()) != 0) {
      error = host::FileError::NotFound;
      return nullptr;
    }
    return files_.OpenForReading(picture_, error);
  }

 private:
  std::string picture_;
  host::PosixFileSystem files_;
};

struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int RunVerifyWorker(const std::string& picture) {
  // Gone with the server, and bounded whatever the recording asks.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return 1;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(VQ_SANITIZED)
  // (A sanitizer's shadow memory is far larger than any such bound.)
  const rlimit memory{kWorkerMemory, kWorkerMemory};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  PictureFiles files(picture);
  const record::Verdict verdict = record::VerifyRecording(std::string(kInputName), files);
  const std::string live = record::HowPlayed{.from_person = true, .pace = PlatformOptions{}.passes_per_second}.Text();
  const bool counts = verdict.status == record::kMatchStatus && verdict.line.ends_with("; " + live);
  std::string line = verdict.line;
  // A recording of version 1 tells no times, and so nothing of how it was
  // played.
  if (verdict.status == record::kMatchStatus && !counts && line.find("; not live") == std::string::npos)
    line += "; it tells no times, so it cannot show it was played live";
  if (line.starts_with(kInputName)) line.replace(0, kInputName.size(), kShownName);
  std::printf("%s\n%s\n", counts ? "counts" : "refused", line.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

VerifierPool::VerifierPool(std::string program, std::string picture, int workers,
                           std::chrono::milliseconds time_limit)
    : program_(std::move(program)), picture_(std::move(picture)), workers_(workers), time_limit_(time_limit) {}

Verification VerifierPool::Verify(const std::string& recording) {
  {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return busy_ < workers_; });
    ++busy_;
  }
  Verification result = Run(recording);
  {
    std::lock_guard lock(mutex_);
    --busy_;
  }
  turn_.notify_one();
  return result;
}

Verification VerifierPool::Run(const std::string& recording) {
  Verification result;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {Verification::Outcome::Failed, "the server cannot verify now"};
  Fd in_read{in[0]}, in_write{in[1]};
  if (::pipe2(out, O_CLOEXEC) != 0) return {Verification::Outcome::Failed, "the server cannot verify now"};
  Fd out_read{out[0]}, out_write{out[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Nothing of the server's (its listening socket above all) stays open in
  // a worker.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string worker_flag = "--verify-worker";
  std::vector<char*> arguments{program_.data(), worker_flag.data(), picture_.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  in_read.Close();
  out_write.Close();
  if (spawned != 0) return {Verification::Outcome::Failed, "the server cannot verify now"};

  // The recording is at most a pipe's buffer or so, and the worker reads
  // all of it before it says anything.
  const auto deadline = std::chrono::steady_clock::now() + time_limit_;
  WriteAll(in_write.fd, recording);
  in_write.Close();
  std::string said;
  bool too_long = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      too_long = true;
      break;
    }
    pollfd watch{out_read.fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out_read.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (said.size() < 65536) said.append(buffer, static_cast<size_t>(n));
  }
  if (too_long) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (too_long) {
    return {Verification::Outcome::TooLong,
            "recording: takes longer than " + std::to_string(time_limit_.count()) + " ms to verify"};
  }
  const size_t first = said.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || first == std::string::npos)
    return {Verification::Outcome::Refused, "recording: the verifier could not judge it"};
  std::string line = said.substr(first + 1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string word = said.substr(0, first);
  result.outcome = word == "counts" ? Verification::Outcome::Counts : Verification::Outcome::Refused;
  result.line = line;
  return result;
}

}  // namespace vq::board
