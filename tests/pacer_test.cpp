#include "platform/pacer.h"

#include <gtest/gtest.h>

#include "host/headless/headless_machine.h"

namespace vq {
namespace {

using namespace std::chrono_literals;
using host::Time;

class PacerTest : public ::testing::Test {
 protected:
  host::HeadlessMachine machine;
  Time Now() { return machine.clock().Now(); }
};

TEST_F(PacerTest, KeepsAnAbsoluteScheduleAtTheSetRate) {
  Pacer pacer(machine, 1000);
  for (int pass = 0; pass < 1000; ++pass) {
    machine.clock().Advance(300us);  // the pass's own work
    pacer.EndOfPass();
  }
  // The first pass sets the schedule going at its own end.
  EXPECT_NEAR(std::chrono::duration<double>(Now()).count(), 1.0003, 1e-6);
}

TEST_F(PacerTest, CatchesUpASmallLagWithoutWaiting) {
  Pacer pacer(machine, 1000);
  pacer.EndOfPass();  // starts the schedule: the next slot is at 1 ms
  const Time start = Now();
  machine.clock().Advance(15ms);  // a hiccup of 15 slots
  const Time after_hiccup = Now();
  int passes_without_waiting = 0;
  while (true) {
    pacer.EndOfPass();
    if (Now() != after_hiccup) break;
    ++passes_without_waiting;
  }
  EXPECT_EQ(passes_without_waiting, 15) << "the slots at 2 .. 16 ms run back to back";
  EXPECT_EQ(Now(), start + 16ms);
}

TEST_F(PacerTest, StartsAfreshAfterALongStall) {
  Pacer pacer(machine, 1000);
  pacer.EndOfPass();
  machine.clock().Advance(9s);  // an explosion's run of tones
  const Time after_stall = Now();
  pacer.EndOfPass();
  EXPECT_EQ(Now(), after_stall) << "the pass after the stall runs at once";
  pacer.EndOfPass();
  EXPECT_EQ(Now(), after_stall + 1ms) << "and then the schedule goes on at its rate, no burst";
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
