// Verifying submitted games, each in a process of its own: the verifier of
// --verify, run by this program again (`--verify-worker`), so that a game
// that would take too long is stopped at its time limit and a recording
// that troubles the verifier troubles only its own process. At most as many
// run at once as the pool was made for; the others wait their turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace vq::board {

struct Verification {
  enum class Outcome {
    Counts,     // matches, with the shipped picture, played live at the pace
    Refused,    // the verifier's line says why not
    TooLong,    // stopped at the time limit
    Failed,     // no worker could be started
  } outcome = Outcome::Failed;
  std::string line;  // the verdict, the recording's name left out
};

class VerifierPool {
 public:
  // `program` is this program's path, `picture` the title picture's file.
  VerifierPool(std::string program, std::string picture, int workers, std::chrono::milliseconds time_limit);
  Verification Verify(const std::string& recording);
  int workers() const { return workers_; }

 private:
  Verification Run(const std::string& recording);

  std::string program_, picture_;
  int workers_;
  std::chrono::milliseconds time_limit_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int busy_ = 0;
};

// What `--verify-worker PICTURE` does in the worker's process: verifies the
// recording on its standard input, prints "counts" or "refused", then the
// verdict's line; its status is 0.
int RunVerifyWorker(const std::string& picture);

}  // namespace vq::board
