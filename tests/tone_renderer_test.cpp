#include "host/pc/tone_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/pc/pc_timer.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;

int64_t SampleOfTick(int64_t k, int rate) {
  return std::llround(static_cast<double>(k) * kToneTickNumerator * rate / kTimerHz);
}

std::vector<int16_t> Rendered(ToneRenderer& renderer, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  // In pieces of an odd size, as an audio output asks for them.
  for (int done = 0; done < frames;) {
    const int n = std::min(331, frames - done);
    renderer.Render(out.data() + done, n);
    done += n;
  }
  return out;
}

// First and last sample louder than a quarter of the tone's level.
std::pair<int64_t, int64_t> SoundingSpan(const std::vector<int16_t>& s) {
  int64_t first = -1, last = -1;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > ToneRenderer::kAmplitude / 4) {
      if (first < 0) first = static_cast<int64_t>(i);
      last = static_cast<int64_t>(i);
    }
  return {first, last};
}

int SignChanges(const std::vector<int16_t>& s, int64_t from, int64_t to) {
  int changes = 0;
  for (int64_t i = from + 1; i <= to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++changes;
  return changes;
}

// Whatever rate the output runs at, a tone sounds for its ticks to the
// sample, at its pitch, and tones in a row keep to the tick grid.
TEST(ToneRenderer, LengthsArePlacedOnTheTickGridAtEveryRate) {
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    ToneRenderer renderer(rate);
    // 1,000 Hz for 1,000 ticks, then 100 tones of 7 ticks back to back.
    renderer.Schedule(ToneSegment{1s, 1000, 1193});
    for (int i = 0; i < 100; ++i) renderer.Schedule(ToneSegment{1s + ToneTickTime(1000 + 7 * i), 7, 1193});
    const auto samples = Rendered(renderer, rate * 3);
    const auto [first, last] = SoundingSpan(samples);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(static_cast<double>(last - first), static_cast<double>(SampleOfTick(1700, rate)), 3.0);
    // 1,193,180 / 1,193 Hz: two sign changes a cycle over 1,700 ticks.
    const double seconds = static_cast<double>(last - first) / rate;
    EXPECT_NEAR(SignChanges(samples, first, last), 2 * 1000.15 * seconds, 3.0);
    EXPECT_EQ(renderer.cursor(), rate * 3);
  }
}

// A silent divisor and a gap in the schedule make no sound; Silence stops a
// tone at once and the next one starts afresh where the output then is.
TEST(ToneRenderer, SilencesGapsAndStops) {
  ToneRenderer renderer(48000);
  renderer.Schedule(ToneSegment{0s, 500, 18});
  renderer.Schedule(ToneSegment{ToneTickTime(600), 0, 1193});  // no ticks: nothing
  auto quiet = Rendered(renderer, 48000);
  EXPECT_EQ(SoundingSpan(quiet).first, -1);

  renderer.Schedule(ToneSegment{2s, 60000, 1193});
  auto loud = Rendered(renderer, 4800);
  EXPECT_GE(SoundingSpan(loud).first, 0);
  renderer.Silence();
  auto after = Rendered(renderer, 4800);
  EXPECT_LT(SoundingSpan(after).second, 100);  // the cone dies away within a few samples
}

// Held, the tone sounding plays out to its end and the next waits, however
// long; let go, the next begins at once and keeps its own length.
TEST(ToneRenderer, HeldTheToneSoundingPlaysOutAndTheNextWaits) {
  constexpr int kRate = 48000;
  ToneRenderer renderer(kRate);
  renderer.Schedule(ToneSegment{1s, 100, 1193});                      // some 172 ms
  renderer.Schedule(ToneSegment{1s + ToneTickTime(100), 50, 2386});  // then some 86 ms
  const auto before = Rendered(renderer, kRate / 20);  // 50 ms into the first
  renderer.Hold(true);
  const auto held = Rendered(renderer, kRate);  // a second held
  renderer.Hold(false);
  const auto after = Rendered(renderer, kRate / 2);

  const auto [first, last] = SoundingSpan(held);
  EXPECT_LE(first, 3) << "the first tone goes on";
  EXPECT_NEAR(static_cast<double>(before.size() + last + 1), static_cast<double>(SampleOfTick(100, kRate)), 3)
      << "and ends where it always would";
  for (size_t i = static_cast<size_t>(last) + 40; i < held.size(); ++i) ASSERT_EQ(held[i], 0) << "held, at " << i;
  const auto [next_first, next_last] = SoundingSpan(after);
  EXPECT_LE(next_first, 3) << "let go: the next at once";
  EXPECT_NEAR(static_cast<double>(next_last - next_first), static_cast<double>(SampleOfTick(50, kRate)), 25);
  EXPECT_NEAR(SignChanges(after, next_first, next_last) / 2.0 / (SampleOfTick(50, kRate) / double{kRate}),
              1193180.0 / 2386, 15);
}

// After the output stalled, the tones that were over by then are left out
// and the first still to come is the next heard, on its own; the one that
// began last says when it was meant to start and on which sample it sounds.
TEST(ToneRenderer, TonesOverByTheOutputsTimeAreLeftOut) {
  constexpr int kRate = 48000;
  ToneRenderer renderer(kRate);
  renderer.Schedule(ToneSegment{1s, 100, 1193});                       // over by 1.2 s
  renderer.Schedule(ToneSegment{1s + ToneTickTime(100), 100, 2386});   // over by 1.4 s
  renderer.Schedule(ToneSegment{1s + ToneTickTime(200), 100, 4772});   // sounding at 1.4 s
  renderer.DropTonesOverBy(1400ms);
  const auto samples = Rendered(renderer, kRate);
  const auto [first, last] = SoundingSpan(samples);
  EXPECT_LE(first, 3);
  EXPECT_NEAR(static_cast<double>(last - first), static_cast<double>(SampleOfTick(100, kRate)), 3.0);
  EXPECT_NEAR(SignChanges(samples, first, last) / 2.0 / (SampleOfTick(100, kRate) / double{kRate}),
              1193180.0 / 4772, 10) << "the third tone's pitch";
  ASSERT_TRUE(renderer.last_started());
  EXPECT_EQ(renderer.last_started()->time, 1s + ToneTickTime(200));
  EXPECT_EQ(renderer.last_started()->sample, 0);
}

// An output that stops taking samples while nothing sounds (a closed audio
// device) and takes them again for the next tone: the tone starts on the
// first sample taken, whatever time has passed, sounds its full length,
// and the tone joined to it follows with no sample lost or doubled.
TEST(ToneRenderer, AToneAfterAnOutputThatStoppedStartsOnItsFirstSample) {
  constexpr int kRate = 48000;
  ToneRenderer renderer(kRate);
  renderer.Schedule(ToneSegment{1s, 60, 1193});
  const auto first = Rendered(renderer, kRate / 2);
  ASSERT_FALSE(renderer.sounding());
  const int64_t stopped_at = renderer.cursor();
  // Ten seconds later by the machine's clock, and no sample taken meanwhile.
  renderer.Schedule(ToneSegment{11s, 100, 1193});
  renderer.Schedule(ToneSegment{11s + ToneTickTime(100), 50, 2386});
  EXPECT_TRUE(renderer.sounding());
  const auto second = Rendered(renderer, kRate / 2);
  const auto [begin, end] = SoundingSpan(second);
  EXPECT_LE(begin, 2) << "on the first sample the output takes";
  EXPECT_NEAR(static_cast<double>(end - begin), static_cast<double>(SampleOfTick(150, kRate)), 3.0);
  // 1,000 Hz for 100 ticks, then 500 Hz for 50: the join falls on tick 100.
  const int64_t join = SampleOfTick(100, kRate);
  EXPECT_NEAR(SignChanges(second, begin, join), 2 * 1000.15 * join / kRate, 2.0);
  EXPECT_NEAR(SignChanges(second, join, end), 2 * 500.08 * (end - join) / kRate, 2.0);
  EXPECT_EQ(renderer.cursor(), stopped_at + kRate / 2);
  EXPECT_FALSE(renderer.sounding());
}

}  // namespace
}  // namespace vq::host
