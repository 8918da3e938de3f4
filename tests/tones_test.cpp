/*
 * Checks tone requests against a virtual clock: how long a request holds the program, when its
 * tone starts, and which length and divisor it gets. A test moves the clock to a chosen tone tick,
 * makes a request, then compares the time of its return, the engine's counters and the segments
 * recorded by the machine's speaker. Parameterised tests cover the limits of frequency and
 * duration and long runs of tones. The last two tests need no machine and exercise the ring queue
 * and the conversion between ticks and time directly.
 */
#include "platform/tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

namespace vq {
namespace {

using host::Time;
using host::ToneSegment;
using testing::Ending;
using testing::Rig;
using testing::RunCatching;

constexpr Wide kBeep = 0.9;  // an explosion tone: 30 tone ticks
constexpr int kBeepTicks = 30;

class ToneTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the clock, the queue and the recorded
  // schedule start afresh and the tick numbers below count from 0.
  Rig rig;
  ToneEngine& tones() { return rig.platform.tones(); }
  // Segments stay in this list after they have sounded, which lets the run test compare each start
  // with the one before.
  const std::vector<ToneSegment>& schedule() { return rig.machine.speaker().tones; }
  // Where the virtual clock stands, in tone ticks from the machine's start
  // (the first request of each test is made at 0).
  double Ticks() { return rig.NowInToneTicks(); }
  // Moves the clock on to tone tick k after `from`.
  void GoTo(double k, Time from = Time::zero()) {
    // The target is a point in time, not a delay: GoTo(30) after GoTo(1) lands on tick 30, not 31.
    rig.machine.clock().SleepUntil(from + TicksAsTime(k));
  }
  // Works in double so that fractions of a tick such as 0.5 are possible, then rounds to whole
  // nanoseconds. Start times are therefore compared with a tolerance of 1.
  static Time TicksAsTime(double k) {
    return Time(std::llround(k * kToneTickNumerator * 1e9 / kTimerHz));
  }
  // Catches a failure or the program's end and hands it back as an Ending, so a test can go on to
  // look at the state left behind.
  Ending Play(int16_t frequency, Wide duration) {
    return RunCatching([&] { rig.platform.PlayTone(frequency, duration); });
  }
};

TEST_F(ToneTest, ARequestFromSilenceReturnsAtOnceAndSoundsOnTheNextTick) {
  ASSERT_EQ(Play(900, kBeep).kind, Ending::Returned);
  EXPECT_EQ(Ticks(), 0);
  EXPECT_TRUE(tones().Running());
  EXPECT_EQ(tones().Waiting(), 1);
  ASSERT_EQ(schedule().size(), 1u);
  EXPECT_NEAR(schedule()[0].start.count(), TicksAsTime(1).count(), 1);
  EXPECT_EQ(schedule()[0].ticks, kBeepTicks);
  EXPECT_EQ(schedule()[0].divisor, 1325);

  GoTo(1);
  EXPECT_EQ(tones().Waiting(), 0);
  // The count includes the tick in progress: 30 on tick 1, 1 on tick 30, 0 from tick 31.
  EXPECT_EQ(tones().Remaining(), kBeepTicks);
  GoTo(30);
  EXPECT_EQ(tones().Remaining(), 1) << "tick 30 is the tone's last";
  EXPECT_TRUE(tones().Running());
  GoTo(31);
  EXPECT_FALSE(tones().Running()) << "the tone ended with nothing queued";
  EXPECT_EQ(tones().Remaining(), 0);
}

// The first tone does not sound until tick 1, so at 0.5 both requests are still waiting. The third
// is held until tick 30, when the first tone is in its last tick and the second has yet to start.
TEST_F(ToneTest, TwoRequestsWithinOneTickReturnAtOnceAndAThirdWaitsForTheFirstsLastTick) {
  Play(900, kBeep);
  GoTo(0.5);
  Play(910, kBeep);
  EXPECT_NEAR(Ticks(), 0.5, 1e-6) << "the second request did not wait";
  EXPECT_EQ(tones().Waiting(), 2);

  Play(920, kBeep);
  EXPECT_NEAR(Ticks(), 30, 1e-6);
  EXPECT_EQ(tones().Remaining(), 1);
  EXPECT_EQ(tones().Waiting(), 2) << "the second tone and the third wait";
}

TEST_F(ToneTest, ARequestWhileAToneSoundsReturnsInThatTonesLastTickAndFollowsWithoutAGap) {
  Play(900, kBeep);
  // Tick 10 is well inside the first tone. At tick 0 the second request would return at once and
  // show no wait.
  GoTo(10);
  Play(910, kBeep);
  EXPECT_NEAR(Ticks(), 30, 1e-6);
  EXPECT_EQ(tones().Remaining(), 1);
  ASSERT_EQ(schedule().size(), 2u);
  EXPECT_NEAR(schedule()[1].start.count(), TicksAsTime(31).count(), 1) << "starts as the first ends";

  GoTo(31);
  EXPECT_EQ(tones().Remaining(), kBeepTicks) << "the second tone took over on tick 31";
  EXPECT_EQ(tones().Waiting(), 0);
}

TEST_F(ToneTest, AClickLastsOneToneTick) {
  Play(120, 0.05);
  ASSERT_EQ(schedule().size(), 1u);
  EXPECT_EQ(schedule()[0].ticks, 1);
  EXPECT_EQ(schedule()[0].divisor, 9943);
  GoTo(1);
  EXPECT_EQ(tones().Remaining(), 1);
  GoTo(2);
  EXPECT_FALSE(tones().Running());
}

// Frequency 5 would fail with a longer duration, so a plain return shows that the length is
// settled first. Unlike a duration of zero, this one does not silence the speaker.
TEST_F(ToneTest, ADurationTooShortToSoundDoesNothingEvenWithABadFrequency) {
  EXPECT_EQ(Play(5, 0.02).kind, Ending::Returned);
  EXPECT_TRUE(schedule().empty());
  EXPECT_FALSE(tones().Running());
  EXPECT_EQ(rig.machine.speaker().silences, 0);
}

TEST_F(ToneTest, AZeroDurationSilencesAtOnceAndDropsWhatWaits) {
  Play(900, kBeep);
  Play(910, kBeep);
  GoTo(5);
  // Frequency 1 is refused for a tone that sounds, yet passes here.
  EXPECT_EQ(Play(1, 0).kind, Ending::Returned) << "the frequency is not examined";
  EXPECT_NEAR(Ticks(), 5, 1e-6);
  EXPECT_EQ(rig.machine.speaker().silences, 1);
  EXPECT_FALSE(tones().Running());
  EXPECT_EQ(tones().Waiting(), 0);
  EXPECT_EQ(tones().Remaining(), 0);

  // The next request starts a fresh tone clock.
  Play(930, kBeep);
  EXPECT_NEAR(Ticks(), 5, 1e-6);
  EXPECT_EQ(tones().Waiting(), 1);
  // Tick 6 is one tick after the request at tick 5, just as a first request at 0 sounds on tick 1.
  EXPECT_NEAR(schedule().back().start.count(), TicksAsTime(6).count(), 1);
}

TEST_F(ToneTest, ABadFrequencyFailsOnlyAfterTheWaitAndQueuesNothing) {
  Play(900, kBeep);
  Play(910, kBeep);
  const Ending ending = Play(36, kBeep);
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
  EXPECT_NEAR(Ticks(), 30, 1e-6) << "it waited its turn first";
  EXPECT_EQ(schedule().size(), 2u);
  EXPECT_EQ(tones().Waiting(), 1) << "the tones before it are unaffected";
}

TEST_F(ToneTest, QuittingWhileARequestWaitsEndsTheProgram) {
  Play(900, kBeep);
  Play(910, kBeep);
  // The end is requested beforehand because the next Play would otherwise wait until tick 30; the
  // wait itself has to notice it.
  rig.machine.RequestEnd();
  EXPECT_EQ(Play(920, kBeep).kind, Ending::Ended);
}

TEST_F(ToneTest, TheLongestToneHoldsTheNextRequestForItsWholeLength) {
  // 3000 asks for more than a tone can hold, so the length stops at 65535 ticks.
  Play(80, 3000);
  ASSERT_EQ(schedule().size(), 1u);
  EXPECT_EQ(schedule()[0].ticks, 65535);
  // By tick 2 the long tone is sounding, so the next request has to wait for it. The tone covers
  // ticks 1 to 65535, hence the return on 65535.
  GoTo(2);
  Play(80, 1);
  EXPECT_NEAR(Ticks(), 65535, 1e-6);
  EXPECT_EQ(tones().Remaining(), 1);
}

struct FrequencyCase {
  int16_t frequency;
  // Otherwise 1,193,180 divided by the frequency, with the fraction dropped: 900 gives 1325.76, so
  // 1325. Frequency 0 is the exception, with a fixed 18.
  int divisor;  // 0: "Illegal function call"
};

class ToneFrequencyTest : public ToneTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(ToneFrequencyTest, GivesTheDivisorOrFails) {
  const FrequencyCase c = GetParam();
  const Ending ending = Play(c.frequency, kBeep);
  if (c.divisor == 0) {
    EXPECT_EQ(ending.kind, Ending::Failed);
    EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
    EXPECT_TRUE(schedule().empty());
    return;
  }
  ASSERT_EQ(ending.kind, Ending::Returned);
  ASSERT_EQ(schedule().size(), 1u);
  EXPECT_EQ(schedule()[0].divisor, c.divisor);
  EXPECT_EQ(schedule()[0].ticks, kBeepTicks) << "a silent tone keeps its length";
}

// 36 and 37 straddle the lower limit: 36 would need a divisor of 33143 and is refused, 37 gives
// 32248 and is accepted.
INSTANTIATE_TEST_SUITE_P(Tones, ToneFrequencyTest,
                         ::testing::Values(FrequencyCase{36, 0}, FrequencyCase{1, 0}, FrequencyCase{-1, 0},
                                           FrequencyCase{-32768, 0}, FrequencyCase{37, 32248},
                                           FrequencyCase{32767, 36}, FrequencyCase{0, 18},
                                           FrequencyCase{120, 9943}, FrequencyCase{900, 1325},
                                           FrequencyCase{80, 14914}));

struct DurationCase {
  long double duration;  // as the game's Real holds it
  int ticks;             // 0 with `fails`
  ErrorCode fails{};     // when ticks is 0
};

class ToneDurationTest : public ToneTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(ToneDurationTest, GivesTheToneLengthOrFails) {
  const DurationCase c = GetParam();
  // Made at tick 0, so the request under test returns at once as the second within a tick, and its
  // segment is number 1 in the schedule.
  Play(900, kBeep);  // a tone that a failing request must leave alone
  const Ending ending = Play(900, Wide::Exactly(c.duration));
  if (c.ticks == 0) {
    EXPECT_EQ(ending.kind, Ending::Failed);
    EXPECT_EQ(ending.code, c.fails);
    EXPECT_EQ(schedule().size(), 1u);
    EXPECT_EQ(tones().Waiting(), 1);
    return;
  }
  ASSERT_EQ(ending.kind, Ending::Returned);
  ASSERT_EQ(schedule().size(), 2u);
  EXPECT_EQ(schedule()[1].ticks, c.ticks);
}

// This is 2^31 - 128, the nearest single below 2^31. The pair around that limit shows where the
// error changes from an illegal call to an overflow.
constexpr long double kLargestBelow2To31 = 2147483520.0L;  // as a single

// The f suffix rounds a value to single before it is widened. Negative zero fails, although plain
// zero means silence. Lengths stop at 65535 ticks from about 1985.89 on, but the duration itself
// is refused from 65535.5.
INSTANTIATE_TEST_SUITE_P(
    Tones, ToneDurationTest,
    ::testing::Values(DurationCase{0.05f, 1}, DurationCase{0.9f, 30}, DurationCase{1, 33},
                      DurationCase{1985.89f, 65535}, DurationCase{1985.8f, 65532},
                      DurationCase{65535.49f, 65535},
                      DurationCase{-0.0L, 0, ErrorCode::IllegalFunctionCall},
                      DurationCase{-1, 0, ErrorCode::IllegalFunctionCall},
                      DurationCase{-0.01f, 0, ErrorCode::IllegalFunctionCall},
                      DurationCase{65535.5f, 0, ErrorCode::IllegalFunctionCall},
                      DurationCase{kLargestBelow2To31, 0, ErrorCode::IllegalFunctionCall},
                      DurationCase{2147483648.0L, 0, ErrorCode::Overflow},
                      DurationCase{1e30f, 0, ErrorCode::Overflow},
                      DurationCase{std::numeric_limits<float>::infinity(), 0, ErrorCode::Overflow}));

// A run of explosion tones with drawing between the requests that takes the
// given number of tone ticks of virtual time.
struct RunCase {
  int tones;
  double drawing_ticks;
  // With 5 ticks of drawing the second request comes at tick 5 and returns at 30, the third comes
  // at 35 and returns at 60, and so on: 40 tones take 39 x 30 = 1170.
  double held_ticks;  // from the first request to the return of the last
};

class ToneRunTest : public ToneTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ToneRunTest, HoldsTheProgramAsTheWaitingRuleSays) {
  const RunCase c = GetParam();
  for (int i = 0; i < c.tones; ++i) {
    // No drawing precedes the first tone, so k tones have k - 1 gaps between them.
    if (i > 0) rig.machine.clock().Advance(TicksAsTime(c.drawing_ticks));
    ASSERT_EQ(Play(900 + i % 40, kBeep).kind, Ending::Returned);
  }
  EXPECT_NEAR(Ticks(), c.held_ticks, 1e-3);

  // Tones that overlap the one before sound straight after it; the others
  // begin on the first tick of a fresh clock.
  ASSERT_EQ(schedule().size(), static_cast<size_t>(c.tones));
  for (size_t i = 1; i < schedule().size(); ++i) {
    // With 45 ticks of drawing, the first tone ends at tick 31 and the second starts at 46, so a
    // gap is expected.
    const Time previous_end = schedule()[i - 1].start + TicksAsTime(kBeepTicks);
    if (c.drawing_ticks < kBeepTicks)
      EXPECT_NEAR(schedule()[i].start.count(), previous_end.count(), 1) << "tone " << i;
    else
      EXPECT_GT(schedule()[i].start, previous_end) << "tone " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneRunTest,
    ::testing::Values(
        // Drawing that takes no time: the first two requests both return at
        // once, so k tones hold (k - 2) x 30 ticks.
        RunCase{40, 0, 38 * 30}, RunCase{180, 0, 178 * 30},
        // Drawing longer than a tick but shorter than a tone: (k - 1) x 30.
        RunCase{40, 5, 39 * 30}, RunCase{180, 5, 179 * 30},
        // Drawing longer than a tone: each tone has ended, no request waits.
        RunCase{40, 45, 39 * 45}));

TEST(ToneQueueTest, HoldsThirtyEightEntriesInOrderAcrossTheRingsEnd) {
  ToneQueue queue;
  int appended = 0;
  while (queue.TryAppend({static_cast<uint16_t>(appended + 1), static_cast<uint16_t>(1000 + appended)})) ++appended;
  EXPECT_EQ(appended, 38);
  // 38 entries use 190, which is 5 for each entry.
  EXPECT_EQ(queue.used(), 190);

  // Take and put back many times so that the entries wrap round the ring.
  int next_out = 0;
  // Each round takes one entry and adds one, so the queue is full again at its end. The ticks and
  // divisor are derived from a running number, so a lost, repeated or reordered entry shows up at
  // once.
  for (int round = 0; round < 200; ++round) {
    ToneQueue::Entry e{};
    ASSERT_TRUE(queue.TryTakeFirst(e));
    EXPECT_EQ(e.ticks, next_out + 1);
    EXPECT_EQ(e.divisor, 1000 + next_out);
    ++next_out;
    ASSERT_TRUE(queue.TryAppend({static_cast<uint16_t>(appended + 1), static_cast<uint16_t>(1000 + appended)}));
    ++appended;
    ASSERT_FALSE(queue.TryAppend({1, 1})) << "full again";
  }
  ToneQueue::Entry e{};
  while (queue.TryTakeFirst(e)) ++next_out;
  // 200 taken in the rounds and 38 drained make 238, the number appended.
  EXPECT_EQ(next_out, appended);
  EXPECT_TRUE(queue.empty());
}

TEST(ToneTickTimeTest, CountsTicksOfExactly2048Over1193180Seconds) {
  EXPECT_EQ(ToneTickTime(0), Time::zero());
  EXPECT_EQ(ToneTickTime(1), Time(1716422));  // 1,716,421.66 ns
  EXPECT_EQ(ToneTickTime(1193180), std::chrono::seconds(2048));
  // The product of this count, 2048 and 10^9 does not fit in 64 signed bits, so the conversion
  // must not form it in one step.
  EXPECT_EQ(ToneTickTime(5 * 1193180LL + 1), std::chrono::seconds(5 * 2048) + Time(1716422));
  for (int64_t k : {0LL, 1LL, 29LL, 30LL, 65535LL, 10'000'000LL}) {
    EXPECT_EQ(LastToneTickBy(ToneTickTime(k)), k);
    // One nanosecond before a tick still belongs to the tick before. For k = 0 the time is
    // negative and the answer is -1, so the division must round down, not towards zero.
    EXPECT_EQ(LastToneTickBy(ToneTickTime(k) - Time(1)), k - 1);
  }
}

}  // namespace
}  // namespace vq
