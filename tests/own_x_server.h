// An X server of the test's own, where Xvfb is installed, with no window
// manager: the tests that need a real display run on it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace vq::testing {

class OwnXServer {
 public:
  explicit OwnXServer(const std::string& screen = "800x600x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int number = 90 + getpid() % 100; number < 400 && pid_ <= 0; number += 7) {
      const std::string number_text = std::to_string(number);
      if (access(("/tmp/.X" + number_text + "-lock").c_str(), F_OK) == 0) continue;
      name_ = number_text;
      name_.insert(0, 1, ':');
      pid_ = fork();
      if (pid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl("/usr/bin/Xvfb", "Xvfb", name_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    // Ready once its socket is there.
    const std::string socket = "/tmp/.X11-unix/X" + name_.substr(1);
    for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(socket.c_str(), F_OK) != 0) Stop();
  }
  ~OwnXServer() { Stop(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace vq::testing
