// An X server of the test's own, where Xvfb is installed, with no window
// manager: the tests that need a real display run on it.
#pragma once

#include <unistd.h>

#include <string>

#include "own_server_process.h"

namespace vq::testing {

class OwnXServer {
 public:
  explicit OwnXServer(const std::string& screen = "800x600x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int number = 90 + getpid() % 100; number < 400; number += 7) {
      const std::string number_text = std::to_string(number);
      if (access(("/tmp/.X" + number_text + "-lock").c_str(), F_OK) == 0) continue;
      name_ = ":" + number_text;
      // Ready once its socket is there.
      process_.Start(
          [&] {
            execl("/usr/bin/Xvfb", "Xvfb", name_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
          },
          "/tmp/.X11-unix/X" + number_text);
      break;
    }
  }
  bool running() const { return process_.running(); }
  const std::string& name() const { return name_; }
  void Stop() { process_.Stop(); }

 private:
  std::string name_;
  OwnServerProcess process_;
};

}  // namespace vq::testing
