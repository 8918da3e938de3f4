// Records a game as it is played: the header when it starts, a line for
// each event as it happens (written and flushed at once, so that a killed
// program leaves a file that replays up to there), the closing record at
// the end. Every line tells its time by the machine's clock, beside the
// counts that replay it.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "record/machine_overlay.h"

namespace vq::record {

// Plays a game on `machine` as it is played without a recording, and
// records it into `out`, which stays the caller's: how the game ended, and
// whether every line of the recording was written. `playing` is told the
// platform the game is played on as the game begins, and nothing once it
// has ended (for a caller that asks after the game meanwhile).
struct RecordedGame {
  int status = 0;
  bool written = false;
};
RecordedGame RecordGame(host::Machine& machine, const PlatformOptions& options, std::FILE* out,
                        const std::function<void(Platform*)>& playing = {});

// The seam that records: the platform is built over `machine()` with it.
class Recorder : public PlaySeam {
 public:
  // Records the game played on `machine` at `passes_per_second` into `out`,
  // which stays the caller's; writes the header. The game begins now.
  Recorder(host::Machine& machine, std::FILE* out, uint32_t passes_per_second);

  host::Machine& machine() { return overlay_; }

  void Polled(const PlayPoint& at, const KeyString& key) override;
  void Ended(const PlayPoint& at, PlayEnd how) override;
  // The closing record, once the game has ended; false when a line could
  // not be written.
  bool Finish(Platform& platform, const GameEnding& ending, Real score);

 private:
  // Milliseconds since the game began.
  uint64_t Now();
  // The pauses and the stall between the last poll and this one, at `now`.
  void WriteHolds(const PlayPoint& at, uint64_t now);
  // Play has ended: the time of its last pass, unless a line has it.
  void EndPlay();
  void Write(const std::string& line);
  void WriteEvent(const Event& event);
  // The header's last line, the picture's, before the first line after it.
  void WritePictureOnce();
  void EndRun();

  MachineOverlay overlay_;
  FingerprintedConsole console_;
  FingerprintedFiles files_;
  std::FILE* out_;
  host::Time began_;
  host::Time paused_told_{};  // of the machine's time paused, what the file has told
  bool picture_written_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::optional<Event> run_;  // the key line not yet written
  std::optional<PlayPoint> last_poll_;
  uint64_t last_poll_time_ = 0;
  uint64_t timed_pass_ = 0;  // the last pass whose poll has a line with its time
};

}  // namespace vq::record
