// A sound server of the test's own, where one is installed: it plays into
// nothing, on a socket in a directory of the test's, and takes any client.
// The tests that reach for the sound server set PULSE_SERVER to `address()`.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "test_support.h"

namespace vq::testing {

class OwnSoundServer {
 public:
  OwnSoundServer() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) return;
    const std::string home = MakeTempDir();
    socket_ = home + "/native";
    const std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      execl("/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", protocol.c_str(), "--load=module-null-sink sink_name=nothing",
            "--load=module-always-sink", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once its socket is there.
    for (int i = 0; i < 500 && access(socket_.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(socket_.c_str(), F_OK) != 0) Stop();
  }
  ~OwnSoundServer() { Stop(); }
  OwnSoundServer(const OwnSoundServer&) = delete;
  OwnSoundServer& operator=(const OwnSoundServer&) = delete;
  bool running() const { return pid_ > 0; }
  std::string address() const { return "unix:" + socket_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string socket_;
};

}  // namespace vq::testing
