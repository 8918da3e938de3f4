// The player's pause: while it is shut, the game's thread stops at the next
// thing it asks of the machine, and goes on where it stood once it opens.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vq::host {

class PauseGate {
 public:
  void Shut() {
    std::lock_guard lock(mutex_);
    if (!shut_) shut_at_ = std::chrono::steady_clock::now();
    shut_ = true;
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      if (shut_) shut_for_ += std::chrono::steady_clock::now() - shut_at_;
      shut_ = false;
    }
    opened_.notify_all();
  }
  // How long it has been shut, all its times so far, up to now.
  std::chrono::steady_clock::duration TimeShut() const {
    std::lock_guard lock(mutex_);
    return shut_for_ + (shut_ ? std::chrono::steady_clock::now() - shut_at_ : std::chrono::steady_clock::duration{});
  }
  bool shut() const {
    std::lock_guard lock(mutex_);
    return shut_;
  }
  // Wakes the callers waiting, to look at `give_up` again.
  void Nudge() {
    { std::lock_guard lock(mutex_); }
    opened_.notify_all();
  }
  // Returns at once while open; else once it opens, or `give_up()` holds
  // when nudged. True when the caller was stopped.
  bool PassThrough(const std::function<bool()>& give_up) {
    std::unique_lock lock(mutex_);
    if (!shut_) return false;
    opened_.wait(lock, [&] { return !shut_ || give_up(); });
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool shut_ = false;
  std::chrono::steady_clock::time_point shut_at_{};
  std::chrono::steady_clock::duration shut_for_{};
};

}  // namespace vq::host
