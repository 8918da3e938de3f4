/*
 * Keeps key presses in one queue under a mutex; waiters sleep on a condition variable whose test
 * also covers the end request, which that mutex does not guard.
 */
#include "host/sdl/window_keyboard.h"

#include "host/posix/end_request.h"

namespace vq::host {

std::optional<PcKey> WindowKeyboard::TakeKey() {
  // Comes before the lock, so a pause held here does not block Add.
  pause_.PassThrough(EndRequested);
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void WindowKeyboard::DiscardKeys() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

std::optional<PcKey> WindowKeyboard::WaitForKey() {
  std::unique_lock lock(mutex_);
  added_.wait(lock, [&] { return KeyOrEnd(); });
  // The end wins even over keys still queued.
  if (EndRequested()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void WindowKeyboard::AwaitKey() {
  std::unique_lock lock(mutex_);
  added_.wait(lock, [&] { return KeyOrEnd(); });
}

void WindowKeyboard::AwaitKeyUntil(Clock& clock, Time t) {
  if (&clock != &clock_) return clock.SleepUntil(t);
  const auto deadline = clock_.At(t);
  std::unique_lock lock(mutex_);
  added_.wait_until(lock, deadline, [&] { return KeyOrEnd(); });
}

void WindowKeyboard::Add(PcKey key) {
  {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) return;
    keys_.push_back(key);
  }
  added_.notify_all();
}

// Taking the lock, even for nothing, lets a waiter that just found KeyOrEnd false fall asleep
// first; otherwise the notification could slip in between and be lost.
void WindowKeyboard::EndWaits() {
  { std::lock_guard lock(mutex_); }
  added_.notify_all();
}

bool WindowKeyboard::KeyOrEnd() const { return EndRequested() || !keys_.empty(); }

}  // namespace vq::host
