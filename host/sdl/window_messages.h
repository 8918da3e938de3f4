// What the window tells the player over the picture, a line in each slot:
// a notice that leaves by itself after a while (a screenshot saved, Num Lock
// off), the pause for as long as it lasts, the end of a game, the state of a
// replay. Any thread puts a line in a slot or clears it; the main thread
// draws the lines in the window (window_picture.h), never into the frame
// buffer. A window asked to show no messages keeps every slot empty.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vq::host {

// In the order the lines stand in the window, top to bottom.
enum class MessageSlot { Notice, Pause, GameOver, Replay };
inline constexpr int kMessageSlots = 4;

class WindowMessages {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  // How long a notice stays.
  static constexpr std::chrono::milliseconds kNoticeTime{2000};

  explicit WindowMessages(bool shown = true) : shown_(shown) {}

  // From any thread. `text` replaces the slot's line; an empty one clears
  // it. True when what the window is to show changed.
  bool Show(MessageSlot slot, std::string text, SteadyTime now = std::chrono::steady_clock::now());
  bool Clear(MessageSlot slot) { return Show(slot, {}); }

  // The lines to show at `now`, top to bottom; a notice past its time is
  // gone.
  std::vector<std::string> Lines(SteadyTime now = std::chrono::steady_clock::now());
  // When the notice shown leaves; nullopt when none is.
  std::optional<SteadyTime> NextLeave() const;

 private:
  const bool shown_;
  mutable std::mutex mutex_;
  std::array<std::string, kMessageSlots> lines_;
  SteadyTime notice_leaves_{};
};

}  // namespace vq::host
