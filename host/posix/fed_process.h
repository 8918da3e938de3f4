// Another program started with an argument vector (no shell) and fed
// through pipes of its own: the n-th pipe is its descriptor 3 + n, which it
// reads as a stream. It is to say nothing on standard error but why it
// fails: once it says anything there, it is fed no more (and so finds the
// end of its input), and its last line tells why. The writes never wait on one pipe while
// the program waits for another: each pipe's bytes wait in a buffer of its
// own, and whichever pipe the program reads from is written to.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vq::host {

// Spawn attributes for a program this one starts: the signals this one
// ignores or catches to end (Ctrl-C, a closed pipe) take their default
// action in it again. Destroy them with posix_spawnattr_destroy.
void InitChildSpawnAttributes(posix_spawnattr_t& attributes);

// The program `name` as found in the directories of $PATH; none when it
// is not there.
std::optional<std::string> FindOnPath(std::string_view name);

class FedProcess {
 public:
  // `ahead` is, for each pipe, how many bytes may wait for the program to
  // read before a write waits.
  FedProcess(const std::string& program, const std::vector<std::string>& arguments, std::vector<size_t> ahead);
  ~FedProcess();
  FedProcess(const FedProcess&) = delete;
  FedProcess& operator=(const FedProcess&) = delete;

  // Why it could not be started; empty when it was.
  const std::string& start_error() const { return start_error_; }
  // Still taking what it is given: started, and no pipe has been closed on us.
  bool healthy() const { return start_error_.empty() && !broken_; }

  void Write(size_t pipe, std::span<const uint8_t> bytes);

  // Writes what waits, ends the pipes and waits for the program: its exit
  // status (-1 for a death by a signal), and the last line it said.
  struct Ended {
    int status = -1;
    std::string last_line;
  };
  Ended Finish();

 private:
  struct Pipe {
    int fd = -1;
    std::vector<uint8_t> waiting;
    size_t sent = 0;  // of `waiting`
    size_t ahead = 0;
    size_t pending() const { return waiting.size() - sent; }
  };
  // Writes to the pipes that can take bytes, waiting until one can.
  void Pump();
  void ClosePipes();
  // Takes what the program has said; whether it said more.
  bool ReadSaid();

  std::vector<Pipe> pipes_;
  pid_t pid_ = -1;
  int said_ = -1;  // our end of the pipe of its standard error
  std::string said_text_;
  std::string start_error_;
  bool broken_ = false;
};

}  // namespace vq::host
