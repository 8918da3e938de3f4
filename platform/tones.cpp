#include "platform/tones.h"

#include <algorithm>

#include "platform/errors.h"

namespace vq {
namespace {

uint16_t DivisorFor(int16_t frequency) {
  if (frequency == 0) return ToneEngine::kSilentDivisor;
  if (frequency < 37) FatalError(ErrorCode::IllegalFunctionCall);
  return static_cast<uint16_t>(kTimerHz / frequency);
}

// The tone's length in tone ticks for a duration in standard ticks; 0 when
// the duration is too short to sound. Raises the duration's failures.
uint16_t ToneTicksFor(WideValue d) {
  const WideValue kTwoTo31 = 2147483648.0;
  if (IsNaN(d) || NearestIntegral(d) >= kTwoTo31) FatalError(ErrorCode::Overflow);
  if (NearestIntegral(d) > 65535) FatalError(ErrorCode::IllegalFunctionCall);
  const WideValue c = std::min(NearestIntegral(22 * d), WideValue(65535));
  const int64_t whole = static_cast<int64_t>(c);
  return static_cast<uint16_t>(std::min<int64_t>(whole + whole / 2, 65535));
}

}  // namespace

bool ToneQueue::TryAppend(Entry e) {
  if (used_ > kMostInUseToAppend) return false;
  const uint8_t bytes[kEntryBytes] = {kToneKind, static_cast<uint8_t>(e.ticks), static_cast<uint8_t>(e.ticks >> 8),
                                      static_cast<uint8_t>(e.divisor), static_cast<uint8_t>(e.divisor >> 8)};
  for (int i = 0; i < kEntryBytes; ++i) At(used_ + i) = bytes[i];
  used_ += kEntryBytes;
  return true;
}

bool ToneQueue::TryTakeFirst(Entry& e) {
  if (used_ < kEntryBytes) return false;
  e.ticks = static_cast<uint16_t>(At(1) | At(2) << 8);
  e.divisor = static_cast<uint16_t>(At(3) | At(4) << 8);
  head_ = (head_ + kEntryBytes) % kBytes;
  used_ -= kEntryBytes;
  return true;
}

void ToneEngine::PlayTone(int16_t frequency, Wide duration) {
  const WideValue d = duration.value();
  if (SignBit(d)) FatalError(ErrorCode::IllegalFunctionCall);
  if (d == 0) {
    StopTones();
    return;
  }
  const uint16_t ticks = ToneTicksFor(d);
  if (ticks == 0) return;
  WaitForTurn();
  const uint16_t divisor = DivisorFor(frequency);
  Append({ticks, divisor});
}

void ToneEngine::StopTones() {
  machine_.speaker().Silence();
  queue_.Clear();
  waiting_ = remaining_ = 0;
  running_ = false;
}

uint16_t ToneEngine::Waiting() {
  CatchUp();
  return waiting_;
}

uint16_t ToneEngine::Remaining() {
  CatchUp();
  return remaining_;
}

bool ToneEngine::Running() {
  CatchUp();
  return running_;
}

// A request goes on only when at most one tone waits and the sounding tone,
// if any, is in its last tick.
void ToneEngine::WaitForTurn() {
  CatchUp();
  while (running_ && (waiting_ >= 2 || remaining_ >= 2)) {
    SleepUntilTick(remaining_ >= 2 ? tick_ + remaining_ - 1 : tick_ + 1);
  }
}

void ToneEngine::Append(ToneQueue::Entry entry) {
  CatchUp();
  while (!queue_.TryAppend(entry)) SleepUntilTick(tick_ + 1);
  ++waiting_;
  if (!running_) {
    running_ = true;
    epoch_ = machine_.clock().Now();
    tick_ = 0;
    schedule_end_ = 1;  // the first tone begins on the first tick
  }
  const int64_t start = schedule_end_;
  schedule_end_ += entry.ticks;
  machine_.speaker().Schedule(host::ToneSegment{TickTime(start), entry.ticks, entry.divisor});
}

void ToneEngine::SleepUntilTick(int64_t tick) {
  machine_.clock().SleepUntil(TickTime(tick));
  if (machine_.EndRequested()) EndProgram();
  CatchUp();
}

void ToneEngine::CatchUp() {
  if (running_) RunTicksUntil(LastToneTickBy(machine_.clock().Now() - epoch_));
}

// Whole tones pass in one step, so a long tone costs no more than a short one.
void ToneEngine::RunTicksUntil(int64_t tick) {
  while (running_ && tick_ < tick) {
    if (remaining_ > 1) {
      const int64_t step = std::min<int64_t>(remaining_ - 1, tick - tick_);
      remaining_ = static_cast<uint16_t>(remaining_ - step);
      tick_ += step;
      continue;
    }
    // This tick ends the sounding tone (or finds none): the next one starts now.
    ++tick_;
    remaining_ = 0;
    StartNextOrStop();
  }
}

void ToneEngine::StartNextOrStop() {
  ToneQueue::Entry next{};
  if (!queue_.TryTakeFirst(next)) {
    running_ = false;
    return;
  }
  --waiting_;
  remaining_ = next.ticks;
}

}  // namespace vq
