#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/headless/headless_machine.h"

namespace vq {
namespace {

using namespace std::chrono_literals;
using host::Time;

class PacerTest : public ::testing::Test {
 protected:
  host::HeadlessMachine machine;
  Time Now() { return machine.clock().Now(); }
  double Seconds(Time t) { return std::chrono::duration<double>(t).count(); }
};

TEST_F(PacerTest, KeepsAnAbsoluteScheduleAtTheSetRate) {
  Pacer pacer(machine, 1000);
  int wake_ups = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    machine.clock().Advance(300us);  // the pass's own work
    const Time before = Now();
    pacer.EndOfPass();
    if (Now() != before) {
      ++wake_ups;
      EXPECT_EQ(Now() % 1ms, 300us) << "woken on a pass's slot";
    }
    ASSERT_GE(Now(), Time(300us) + (pass + 1) * 1ms - Pacer::kShortestSleep) << "never far ahead of the slots";
  }
  EXPECT_NEAR(Seconds(Now()), 1.0003, Seconds(Pacer::kShortestSleep) + 1e-4);
  // Each pass gains 0.7 ms on its slot: one wake-up for each run of passes
  // that has gained a whole shortest sleep.
  int passes_per_wake_up = 1;
  while (passes_per_wake_up * 700us < Pacer::kShortestSleep) ++passes_per_wake_up;
  EXPECT_EQ(wake_ups, 1000 / passes_per_wake_up);
}

// From the slowest rate to the fastest, the schedule keeps time: a second of
// passes takes a second, whatever the rate.
TEST_F(PacerTest, EveryRateFromOneToTheFastestKeepsTime) {
  for (const uint32_t rate : {1u, 3u, 1750u, 999'999u, kFastestPassRate, kFastestPassRate + 1, UINT32_MAX}) {
    host::HeadlessMachine m;
    Pacer pacer(m, rate);
    const uint32_t kept = std::min(rate, kFastestPassRate);
    for (uint32_t pass = 0; pass < kept; ++pass) pacer.EndOfPass();
    const double seconds = std::chrono::duration<double>(m.clock().Now()).count();
    EXPECT_NEAR(seconds, 1.0, 0.01) << rate << " passes a second";
  }
}

// At 1000 passes a second, each pass working 50 us: 100 passes, then a
// pass that lags by `lag`, then 2000 passes more, each of which wakes up
// `wake_late` after the end of any sleep, as on a busy machine. Pass n's slot
// is at 50 us + (n - 1) ms, on the schedule that the first pass's end began.
constexpr Time kWork = 50us;

struct Lagged {
  Time ended;               // the lag's end, at the end of pass 101
  std::vector<Time> starts;  // of pass 102, 103, ...
};

Lagged PassesAfterALag(Time lag, Time wake_late) {
  host::HeadlessMachine machine;
  Pacer pacer(machine, 1000);
  for (int pass = 1; pass <= 100; ++pass) {
    machine.clock().Advance(kWork);
    pacer.EndOfPass();
  }
  machine.clock().Advance(kWork + lag);
  Lagged lagged{machine.clock().Now(), {}};
  for (int pass = 0; pass < 2000; ++pass) {
    const Time before = machine.clock().Now();
    pacer.EndOfPass();
    if (machine.clock().Now() != before) machine.clock().Advance(wake_late);
    lagged.starts.push_back(machine.clock().Now());
    machine.clock().Advance(kWork);
  }
  return lagged;
}

// How far the passes ran ahead of one every `spacing` at their most: the
// largest (j - i) * spacing - (starts[j] - starts[i]) of any two passes.
Time MostAhead(const std::vector<Time>& starts, Time spacing) {
  Time most = Time::min(), lowest = Time::max();
  for (size_t j = 0; j < starts.size(); ++j) {
    const Time ahead = static_cast<int64_t>(j) * spacing - starts[j];
    if (j > 0) most = std::max(most, ahead - lowest);
    lowest = std::min(lowest, ahead);
  }
  return most;
}

// Ordinary lateness, up to the stall limit, is made up, also where every
// wake-up comes late: the passes come back onto their slots, and meanwhile
// never run more than twice as fast as the pace, but for the passes that a
// late wake-up and a shortest sleep bunch together. A longer lag is a stall: the
// schedule starts afresh at its end, and no pass after it runs faster than
// the pace. The pass after a lag runs at once, and no pass ever runs more
// than a shortest sleep before its slot.
TEST_F(PacerTest, MakesUpALagAtTwiceThePaceAtMostAndStartsAfreshAfterAStall) {
  const struct {
    Time lag;
    bool made_up;
    Time wake_late = 0ms;
  } cases[] = {
      {3ms, true},
      {40ms, true},
      {40ms, true, 16ms},
      // Pass 101 may have begun up to a shortest sleep before its slot.
      {Pacer::kStallLimit - 1ms, true},
      {Pacer::kStallLimit - 1ms, true, 16ms},
      {Pacer::kStallLimit + Pacer::kShortestSleep, false},
      {2s, false},  // the process stopped
      {9s, false},  // a tower's fall
  };
  constexpr Time kPeriod = 1ms, kTwiceThePace = 500us;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << Seconds(c.lag) * 1000 << " ms, waking " << Seconds(c.wake_late) * 1000
                                      << " ms late");
    const Lagged lagged = PassesAfterALag(c.lag, c.wake_late);
    const std::vector<Time>& starts = lagged.starts;
    // Pass 102 + i's slot: on the first schedule, or on the one begun afresh.
    const Time first_slot = c.made_up ? kWork + 101 * kPeriod : lagged.ended;
    auto slot = [&](size_t i) { return first_slot + static_cast<int64_t>(i) * kPeriod; };
    EXPECT_EQ(starts.front(), lagged.ended) << "the pass after the lag runs at once";
    for (size_t i = 0; i < starts.size(); ++i)
      ASSERT_GE(starts[i], slot(i) - Pacer::kShortestSleep) << "pass " << 102 + i << " early";
    EXPECT_LE(starts.back(), slot(starts.size() - 1) + c.wake_late) << "back on the slots";
    const Time spacing = c.made_up ? kTwiceThePace : kPeriod;
    EXPECT_LE(MostAhead(starts, spacing), Pacer::kLateWakeUp + Pacer::kShortestSleep + spacing);
  }
}

// A pause shorter than a stall is not made up: after it the passes keep the
// pace, as after a long one.
TEST_F(PacerTest, APauseIsNeverMadeUp) {
  Pacer pacer(machine, 1000);
  for (int pass = 0; pass < 100; ++pass) pacer.EndOfPass();
  machine.clock().Advance(100ms);  // held in a pause
  machine.time_paused += 100ms;
  pacer.EndOfPass();
  const Time resumed = Now();
  for (int pass = 0; pass < 200; ++pass) pacer.EndOfPass();
  EXPECT_GE(Now() - resumed, 200ms - Pacer::kShortestSleep) << "the passes the pause held up were made up";
}

TEST_F(PacerTest, ZeroRateRunsUnpacedButWaitsStillIdle) {
  Pacer pacer(machine, 0);
  for (int i = 0; i < 100; ++i) pacer.EndOfPass();
  EXPECT_EQ(Now(), Time::zero());
  pacer.WhileWaiting();
  EXPECT_GT(Now(), Time::zero());
}

}  // namespace
}  // namespace vq
