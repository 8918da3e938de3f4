// The window's key presses on their way to the game, in the order they came:
// the main thread adds them, the game's thread takes them or waits for one.
// Taking a key stops the game while the player holds the pause; a wait ends
// once the end of the program is requested.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "host/host.h"
#include "host/sdl/pause_gate.h"
#include "host/sdl/real_clock.h"

namespace vq::host {

class WindowKeyboard : public Keyboard {
 public:
  WindowKeyboard(PauseGate& pause, RealClock& clock) : pause_(pause), clock_(clock) {}

  std::optional<PcKey> TakeKey() override;
  void DiscardKeys() override;
  std::optional<PcKey> WaitForKey() override;
  void AwaitKey() override;
  void AwaitKeyUntil(Clock& clock, Time t) override;

  // From the main thread; a key beyond kCapacity waiting is dropped.
  void Add(PcKey key);
  // Once the end is requested: the waits end.
  void EndWaits();

 private:
  static constexpr size_t kCapacity = 1024;

  // Whether a key waits, or none ever can: the end was requested.
  bool KeyOrEnd() const;

  PauseGate& pause_;
  RealClock& clock_;
  std::mutex mutex_;  // guards the keys
  std::condition_variable added_;
  std::deque<PcKey> keys_;
};

}  // namespace vq::host
