#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/headless/headless_machine.h"
#include "platform/tones.h"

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

// At the default pace, each pass working `work` and some asking for tones,
// whose waiting rule holds them up: no pass ever starts before its slot,
// the tones' rule holds, and the pacer wakes at most once a burst. Where
// the tones leave time for the pace, no pass starts later than a burst
// after its slot, and over ten seconds the pace keeps time exactly.
TEST_F(PacerTest, RunsThePassesDueWithinABurstTogetherNeverBeforeTheirSlots) {
  const struct {
    const char* what;
    Time work;
    int tone_every;  // passes; 0 for none
    bool keeps_pace;
  } cases[] = {
      {"light passes", 20us, 0, true},
      {"heavy passes", 400us, 0, true},
      {"a click every pass, more than the pace leaves time for", 20us, 1, false},
      {"a tone every 50 passes", 20us, 50, true},
  };
  constexpr uint32_t kRate = 1750;
  constexpr int kPasses = 10 * kRate;
  const Time period = Time(1s) / kRate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::HeadlessMachine m;
    Pacer pacer(m, kRate);
    ToneEngine tones(m);
    int sleeps = 0;
    Time first{};
    for (int pass = 0; pass < kPasses; ++pass) {
      const Time start = m.clock().Now();
      if (pass == 0) first = start;
      const Time slot = first + pass * period;
      ASSERT_GE(start, slot) << "pass " << pass << " before its slot";
      if (c.keeps_pace) {
        ASSERT_LE(start, slot + Pacer::kBurst + c.work) << "pass " << pass << " late";
      }
      m.clock().Advance(c.work);
      if (c.tone_every != 0 && pass % c.tone_every == 0) {
        tones.PlayTone(1000, Wide(0.2));
        const auto& asked = m.speaker().tones;
        // The waiting rule: the tone before the last has begun.
        if (asked.size() >= 3) {
          ASSERT_GE(m.clock().Now(), asked[asked.size() - 3].start);
        }
      }
      const Time before = m.clock().Now();
      pacer.EndOfPass();
      if (m.clock().Now() != before) ++sleeps;
    }
    EXPECT_LE(sleeps, (m.clock().Now() - first) / Pacer::kBurst + 1) << "at most a wake-up a burst";
    if (!c.keeps_pace) continue;
    const Time last_slot = first + kPasses * period;  // of the pass after the last
    EXPECT_GE(m.clock().Now(), last_slot);
    EXPECT_LE(m.clock().Now(), last_slot + Pacer::kBurst) << "the pace keeps time";
  }
}

// A key pressed while the pacer sleeps ends the sleep at once: the next
// pass takes it, however far the burst's end is, and the passes after it
// keep to their slots.
TEST_F(PacerTest, AKeyEndsTheSleepAtOnceAndTheNextPassTakesIt) {
  constexpr uint32_t kRate = 1750;
  const Time period = Time(1s) / kRate;
  constexpr Time kWork = 10us;
  for (const Time press : {Time(1s) + 100us, Time(1s) + Pacer::kBurst / 2, Time(2s) + 7ms}) {
    SCOPED_TRACE(::testing::Message() << Seconds(press) << " s");
    host::HeadlessMachine m;
    m.keyboard().PressAt(press, host::PcKey{'6', 0});
    Pacer pacer(m, kRate);
    std::optional<Time> taken;
    for (int pass = 0; pass < 3 * static_cast<int>(kRate); ++pass) {
      if (m.keyboard().TakeKey()) {
        taken = m.clock().Now();
      } else {
        ASSERT_GE(m.clock().Now(), pass * period) << "pass " << pass << " before its slot";
      }
      m.clock().Advance(kWork);
      pacer.EndOfPass();
    }
    ASSERT_TRUE(taken);
    EXPECT_LE(*taken - press, kWork) << "the key waited for the burst's end";
  }
}

// From the slowest rate to the fastest, the schedule keeps time: a second of
// passes takes a second, whatever the rate, and a burst at most beyond.
TEST_F(PacerTest, EveryRateFromOneToTheFastestKeepsTime) {
  for (const uint32_t rate : {1u, 3u, 1750u, 999'999u, kFastestPassRate, kFastestPassRate + 1, UINT32_MAX}) {
    host::HeadlessMachine m;
    Pacer pacer(m, rate);
    const uint32_t kept = std::min(rate, kFastestPassRate);
    for (uint32_t pass = 0; pass < kept; ++pass) pacer.EndOfPass();
    const double seconds = std::chrono::duration<double>(m.clock().Now()).count();
    EXPECT_GE(seconds, 1.0 - 1e-6) << rate << " passes a second";
    EXPECT_LE(seconds, 1.0 + Seconds(Pacer::kBurst)) << rate << " passes a second";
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
// late wake-up and a burst bunch together. A longer lag is a stall: the
// schedule starts afresh at its end, and no pass after it runs faster than
// the pace. The pass after a lag runs at once, and no pass ever runs before
// its slot.
TEST_F(PacerTest, MakesUpALagAtTwiceThePaceAtMostAndStartsAfreshAfterAStall) {
  const struct {
    Time lag;
    bool made_up;
    Time wake_late = 0ms;
  } cases[] = {
      {3ms, true},
      {40ms, true},
      {40ms, true, 16ms},
      // Pass 101 may have begun up to a burst after its slot.
      {Pacer::kStallLimit - Pacer::kBurst - 1ms, true},
      {Pacer::kStallLimit - Pacer::kBurst - 1ms, true, 16ms},
      {Pacer::kStallLimit + 1ms, false},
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
      ASSERT_GE(starts[i], slot(i)) << "pass " << 102 + i << " early";
    EXPECT_LE(starts.back(), slot(starts.size() - 1) + Pacer::kBurst + c.wake_late) << "back on the slots";
    const Time spacing = c.made_up ? kTwiceThePace : kPeriod;
    EXPECT_LE(MostAhead(starts, spacing), Pacer::kLateWakeUp + Pacer::kBurst + spacing);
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
  EXPECT_GE(Now() - resumed, 199ms) << "the passes the pause held up were made up";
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
