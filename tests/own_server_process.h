// A server of the test's own as a child process, its output discarded: it
// counts as running once the path it makes when ready is there, and is
// ended (SIGTERM) and waited for at the latest when this goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vq::testing {

class OwnServerProcess {
 public:
  OwnServerProcess() = default;
  ~OwnServerProcess() { Stop(); }
  OwnServerProcess(const OwnServerProcess&) = delete;
  OwnServerProcess& operator=(const OwnServerProcess&) = delete;

  // Forks; the child discards its output and calls `exec`, which execs the
  // server. Waits up to 5 s for `ready_path`; stops the server if it never
  // comes. Whether the server runs.
  bool Start(const std::function<void()>& exec, const std::string& ready_path) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      exec();
      _exit(127);
    }
    for (int i = 0; i < 500 && access(ready_path.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(ready_path.c_str(), F_OK) != 0) Stop();
    return running();
  }
  bool running() const { return pid_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace vq::testing
