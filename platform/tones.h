// The speaker's tones and the tone clock that times them: the only thing
// that paces the game's effects.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"
#include "host/pc/pc_timer.h"
#include "platform/real.h"

namespace vq {

// The tone tick, 2,048 / 1,193,180 s, is the PC timer's.
using host::kTimerHz;
using host::kToneTickNumerator;
using host::LastToneTickBy;
using host::ToneTickTime;

// The fixed ring of 192 bytes, 5 bytes an entry: kind 1, n and divisor low byte first.
class ToneQueue {
 public:
  static constexpr int kBytes = 192;
  static constexpr int kEntryBytes = 5;
  static constexpr int kMostInUseToAppend = 187;
  static constexpr uint8_t kToneKind = 1;
  struct Entry {
    uint16_t ticks;
    uint16_t divisor;
  };
  bool TryAppend(Entry e);
  bool TryTakeFirst(Entry& e);
  bool empty() const { return used_ == 0; }
  int used() const { return used_; }
  void Clear() { head_ = used_ = 0; }

 private:
  uint8_t& At(int offset) { return ring_[(head_ + offset) % kBytes]; }
  std::array<uint8_t, kBytes> ring_{};
  int head_ = 0;
  int used_ = 0;
};

class ToneEngine {
 public:
  // Divisor 18 sounds at about 66 kHz: a silent tone.
  static constexpr uint16_t kSilentDivisor = 18;

  ToneEngine(host::Machine& machine) : machine_(machine) {}

  // A square wave of `frequency` Hz for `duration` standard clock ticks.
  void PlayTone(int16_t frequency, Wide duration);
  // Silences the speaker at once and forgets what waits.
  void StopTones();

  // The state the waiting rule reads, after catching up with the clock.
  uint16_t Waiting();    // W
  uint16_t Remaining();  // R
  bool Running();

 private:
  // Runs the tone ticks that have come due by the machine's clock.
  void CatchUp();
  void RunTicksUntil(int64_t tick);
  // Takes the next queued tone on the current tick, or stops the clock.
  void StartNextOrStop();
  // Sleeps until tone tick `tick`; ends the program if asked to meanwhile.
  void SleepUntilTick(int64_t tick);
  void WaitForTurn();
  void Append(ToneQueue::Entry entry);
  host::Time TickTime(int64_t tick) const { return epoch_ + ToneTickTime(tick); }

  host::Machine& machine_;
  ToneQueue queue_;
  uint16_t waiting_ = 0;    // W
  uint16_t remaining_ = 0;  // R
  bool running_ = false;
  host::Time epoch_{};        // when the tone clock was started
  int64_t tick_ = 0;          // the last tone tick handled
  int64_t schedule_end_ = 0;  // the tick on which the last queued tone ends
};

}  // namespace vq
