#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST_F(PacerTest, CatchesUpASmallLagWithoutWaiting) {
  Pacer pacer(machine, 1000);
  pacer.EndOfPass();  // starts the schedule at 0: the slots are 1, 2, 3 ... ms
  machine.clock().Advance(15ms);  // a hiccup of 15 slots
  const Time after_hiccup = Now();
  int passes_without_waiting = 0;
  while (true) {
    pacer.EndOfPass();
    if (Now() != after_hiccup) break;
    ++passes_without_waiting;
  }
  // The missed slots from 2 ms on run back to back, and the passes go on
  // without waiting until one is a whole shortest sleep ahead of the clock:
  // that pass waits for its own slot.
  const Time waiting_slot = after_hiccup + Pacer::kShortestSleep;
  EXPECT_EQ(passes_without_waiting, int((waiting_slot - 2ms) / 1ms));
  EXPECT_EQ(Now(), waiting_slot);
}

TEST_F(PacerTest, StartsAfreshAfterALongStall) {
  Pacer pacer(machine, 1000);
  pacer.EndOfPass();
  machine.clock().Advance(9s);  // an explosion's run of tones
  const Time after_stall = Now();
  pacer.EndOfPass();
  EXPECT_EQ(Now(), after_stall) << "the pass after the stall runs at once";
  for (int i = 0; i < 1000; ++i) pacer.EndOfPass();
  EXPECT_NEAR(Seconds(Now() - after_stall), 1.0, Seconds(Pacer::kShortestSleep) + 1e-4)
      << "then at its rate, with no burst";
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
