// A sound server of the test's own, where one is installed: it plays into
// nothing, on a socket in a directory of the test's, and takes any client.
// The tests that reach for the sound server set PULSE_SERVER to `address()`.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "own_server_process.h"
#include "test_support.h"

namespace vq::testing {

class OwnSoundServer {
 public:
  OwnSoundServer() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) return;
    const std::string home = MakeTempDir();
    socket_ = home + "/native";
    const std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    // Ready once its socket is there.
    process_.Start(
        [&] {
          setenv("HOME", home.c_str(), 1);
          setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
          setenv("XDG_CONFIG_HOME", home.c_str(), 1);
          execl("/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                "--use-pid-file=no", protocol.c_str(), "--load=module-null-sink sink_name=nothing",
                "--load=module-always-sink", static_cast<char*>(nullptr));
        },
        socket_);
  }
  bool running() const { return process_.running(); }
  std::string address() const { return "unix:" + socket_; }
  void Stop() { process_.Stop(); }

 private:
  std::string socket_;
  OwnServerProcess process_;
};

}  // namespace vq::testing
