#include "host/sdl/sdl_speaker.h"

#include <SDL.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tones.h"
#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = SdlSpeaker::kSampleRate;

// The sample on which tone tick k after a tone's start falls.
int64_t SampleOfTick(int64_t k) {
  return std::llround(static_cast<double>(k) * kToneTickNumerator * kRate / kTimerHz);
}

using testing::ScopedEnv;

// The speaker on SDL's disk driver, which writes every sample it is given
// to a file, a few times faster than real time.
class SdlSpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_ = true;
    if (!audio_ || std::string(SDL_GetCurrentAudioDriver()) != "disk")
      GTEST_SKIP() << "SDL's disk audio driver is not available here";
  }
  void TearDown() override {
    speaker_.reset();
    if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlSpeaker& Open(int volume = kFullVolume) {
    speaker_.emplace(false, volume);
    EXPECT_TRUE(speaker_->Start());
    return *speaker_;
  }
  size_t SamplesWritten() {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file_, error);
    return error ? 0 : bytes / 2;
  }
  // Lets the device write at least `samples` more, within a few seconds.
  void Render(size_t samples) {
    const size_t goal = SamplesWritten() + samples;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (SamplesWritten() < goal && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_GE(SamplesWritten(), goal) << "the disk driver stalled";
  }
  // Closes the device and reads back what it played.
  std::vector<int16_t> Played() {
    speaker_.reset();
    std::ifstream in(file_, std::ios::binary);
    std::vector<int16_t> samples;
    uint8_t pair[2];
    while (in.read(reinterpret_cast<char*>(pair), 2)) samples.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
    return samples;
  }

  const std::string file_ = testing::MakeTempDir() + "/speaker.raw";
  ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnv output_{"SDL_DISKAUDIOFILE", file_.c_str()};
  ScopedEnv delay_{"SDL_DISKAUDIODELAY", "1"};
  bool audio_ = false;
  std::optional<SdlSpeaker> speaker_;
};

// A stretch of sound between silences of at least `kQuiet` samples.
struct Stretch {
  int64_t begin, end;
};
constexpr int kLoud = 1000;  // the wave swings +-8192; its edges pass through 0
constexpr int kQuiet = 12;

std::vector<Stretch> SoundingStretches(const std::vector<int16_t>& s) {
  std::vector<Stretch> stretches;
  for (int64_t i = 0; i < static_cast<int64_t>(s.size()); ++i) {
    if (std::abs(s[i]) < kLoud) continue;
    if (stretches.empty() || i - stretches.back().end >= kQuiet)
      stretches.push_back({i, i + 1});
    else
      stretches.back().end = i + 1;
  }
  return stretches;
}

// Where the wave crosses zero, to a fraction of a sample.
std::vector<double> ZeroCrossings(const std::vector<int16_t>& s, Stretch within) {
  std::vector<double> crossings;
  for (int64_t i = within.begin + 4; i < within.end - 4; ++i) {
    const double a = s[i - 1], b = s[i];
    if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return crossings;
}

double FrequencyOf(const std::vector<double>& crossings) {
  const double half_period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  return kRate / (2 * half_period);
}

TEST_F(SdlSpeakerTest, PlaysEachToneAtItsPitchForItsTicksWithSilencesAndAnUnbrokenRepeat) {
  SdlSpeaker& speaker = Open();
  const Time t0 = 5s;  // machine time of the first tone
  // tick:   0 .. 60     60 .. 90      90 .. 130   130 .. 170  (gap)  190 .. 220
  //         1000.15 Hz  divisor 18    500.08 Hz   500.08 Hz          900.51 Hz
  const struct {
    int64_t tick;
    uint32_t ticks;
    uint16_t divisor;
  } tones[] = {{0, 60, 1193}, {60, 30, 18}, {90, 40, 2386}, {130, 40, 2386}, {190, 30, 1325}};
  for (const auto& t : tones) speaker.Schedule(ToneSegment{t0 + ToneTickTime(t.tick), t.ticks, t.divisor});
  Render(SampleOfTick(220) + kRate / 4);
  const std::vector<int16_t> s = Played();

  const std::vector<Stretch> sound = SoundingStretches(s);
  ASSERT_EQ(sound.size(), 3u) << "the 1000 Hz tone, the two 500 Hz tones as one, the 900 Hz tone";
  const int64_t s0 = sound[0].begin;
  // Each stretch begins on its tick (a little later when the wave stands on an
  // edge there) and ends on its tick plus the cone's short decay.
  auto expect_on_tick = [&](int64_t sample, int64_t tick, int64_t late, const char* what) {
    EXPECT_GE(sample - s0, SampleOfTick(tick)) << what;
    EXPECT_LE(sample - s0, SampleOfTick(tick) + late) << what;
  };
  expect_on_tick(sound[0].end, 60, 4, "end of the 1000 Hz tone");
  expect_on_tick(sound[1].begin, 90, 3, "start of the 500 Hz tones");
  expect_on_tick(sound[1].end, 170, 4, "end of the 500 Hz tones");
  expect_on_tick(sound[2].begin, 190, 3, "start of the 900 Hz tone after the gap");
  expect_on_tick(sound[2].end, 220, 4, "end of the 900 Hz tone");

  // Divisor 18 and the gap are true silence once the cone has settled.
  for (int64_t i = s0 + SampleOfTick(60) + 20; i < s0 + SampleOfTick(90); ++i) ASSERT_EQ(s[i], 0) << i - s0;
  for (int64_t i = s0 + SampleOfTick(170) + 20; i < s0 + SampleOfTick(190); ++i) ASSERT_EQ(s[i], 0) << i - s0;

  const std::vector<double> a = ZeroCrossings(s, sound[0]);
  const std::vector<double> cd = ZeroCrossings(s, sound[1]);
  const std::vector<double> e = ZeroCrossings(s, sound[2]);
  EXPECT_NEAR(FrequencyOf(a), 1193180.0 / 1193, 1.0);
  EXPECT_NEAR(FrequencyOf(cd), 1193180.0 / 2386, 0.5);
  EXPECT_NEAR(FrequencyOf(e), 1193180.0 / 1325, 1.0);

  // The phase runs on from the first 500 Hz tone into the second: every half
  // period, the one across the join included, is as long as the others.
  const double half_period = kRate * 2386.0 / 1193180 / 2;
  for (size_t i = 1; i < cd.size(); ++i)
    ASSERT_NEAR(cd[i] - cd[i - 1], half_period, 1.0) << "half period " << i << " at sample " << cd[i] - s0;
}

TEST_F(SdlSpeakerTest, SilenceStopsAtOnceAndForgetsTheSchedule) {
  SdlSpeaker& speaker = Open();
  speaker.Schedule(ToneSegment{1s, 2000, 1325});  // some 3.4 s
  speaker.Schedule(ToneSegment{1s + ToneTickTime(2000), 2000, 1193});
  Render(kRate / 10);
  // What the device may still have taken before Silence: what it has written
  // by then, the buffers it holds besides, and the cone settling.
  const size_t written_by_silence = SamplesWritten();
  speaker.Silence();
  Render(kRate / 10);
  const std::vector<int16_t> s = Played();
  const std::vector<Stretch> sound = SoundingStretches(s);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_LE(static_cast<size_t>(sound[0].end), written_by_silence + 4 * SdlSpeaker::kDeviceFrames + 20)
      << "cut short, not played out";
  for (size_t i = sound[0].end + 20; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "sample " << i;
}

TEST_F(SdlSpeakerTest, AMutedSpeakerTakesTheScheduleAndPlaysNothing) {
  speaker_.emplace(true);
  EXPECT_TRUE(speaker_->Start());
  speaker_->Schedule(ToneSegment{1s, 100, 1325});
  speaker_->Silence();
  EXPECT_EQ(SamplesWritten(), 0u) << "no device was opened";
}

// The volume scales every sample by the same factor and moves none: the same
// tones at a lower level start, swing and end on the same samples.
TEST_F(SdlSpeakerTest, TheVolumeScalesTheSamplesAndNeverTheirTiming) {
  const auto play_at = [&](int volume) {
    SdlSpeaker& speaker = Open(volume);
    speaker.Schedule(ToneSegment{1s, 60, 1193});
    speaker.Schedule(ToneSegment{1s + ToneTickTime(60), 40, 2386});
    Render(SampleOfTick(100) + kRate / 4);
    std::vector<int16_t> s = Played();
    const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    s.erase(s.begin(), first);  // from the first sound on
    const auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; });
    s.erase(last.base(), s.end());
    return s;
  };
  const std::vector<int16_t> full = play_at(100);
  ASSERT_GT(full.size(), size_t(SampleOfTick(100)));
  const int peak = *std::max_element(full.begin(), full.end());
  EXPECT_NEAR(peak, SdlSpeaker::kAmplitude, SdlSpeaker::kAmplitude / 10);
  for (const int volume : {50, 20, 1}) {
    const std::vector<int16_t> scaled = play_at(volume);
    // The quietest level rounds the cone's tail to silence a few samples sooner.
    ASSERT_NEAR(static_cast<double>(scaled.size()), static_cast<double>(full.size()), volume == 1 ? 40 : 2)
        << "volume " << volume;
    for (size_t i = 0; i < std::min(full.size(), scaled.size()); ++i)
      ASSERT_NEAR(scaled[i], full[i] * volume / 100.0, 1.0) << "volume " << volume << ", sample " << i;
  }
}

// SDL's disk driver writing to a FIFO: every opening of the device is one
// stream of samples, read whole by a thread of the test.
class FifoStreams {
 public:
  explicit FifoStreams(std::string path) : path_(std::move(path)) {
    ready_ = mkfifo(path_.c_str(), 0600) == 0;
    if (ready_) reader_ = std::thread([this] { ReadStreams(); });
  }
  ~FifoStreams() { Stop(); }
  bool ready() const { return ready_; }
  // Every stream so far that held a sample, once the writer has let go.
  std::vector<std::vector<int16_t>> Stop() {
    if (reader_.joinable()) {
      stopping_ = true;
      // A writer's open ends the reader's wait in open(); the reader may be
      // on its way there still, so knock until it has gone.
      while (!done_) {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      reader_.join();
    }
    std::lock_guard lock(mutex_);
    return streams_;
  }

 private:
  void ReadStreams() {
    ReadUntilStopped();
    done_ = true;
  }
  void ReadUntilStopped() {
    while (!stopping_) {
      const int fd = open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      std::vector<int16_t> stream;
      uint8_t bytes[4096];
      size_t kept = 0;  // an odd byte left over from the last read
      for (ssize_t n; (n = read(fd, bytes + kept, sizeof bytes - kept)) > 0;) {
        const size_t have = kept + static_cast<size_t>(n);
        for (size_t i = 0; i + 1 < have; i += 2) stream.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        kept = have % 2;
        if (kept) bytes[0] = bytes[have - 1];
      }
      close(fd);
      std::lock_guard lock(mutex_);
      if (!stream.empty()) streams_.push_back(std::move(stream));
    }
  }

  std::string path_;
  bool ready_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<std::vector<int16_t>> streams_;
  std::thread reader_;
};

// Waits, within a few seconds, until the speaker has opened its device
// `openings` times and closed it again.
bool ClosedAfter(SdlSpeaker& speaker, long openings) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (speaker.openings() == openings && !speaker.DeviceOpen()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Quiet, the device is closed; the next tone opens it again and sounds from
// the start of the new stream for its whole length, and the tone
// joined to it follows without a sample lost. Each stream ends in true
// silence and the next starts from rest: no click at either step.
TEST(SdlSpeakerReopening, AToneAfterALongSilenceStartsOnItsTickAndKeepsItsLength) {
  const std::string dir = testing::MakeTempDir();
  const std::string path = dir + "/speaker.fifo";
  FifoStreams fifo(path);
  ASSERT_TRUE(fifo.ready());
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv output("SDL_DISKAUDIOFILE", path.c_str());
  ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  {
    SdlSpeaker speaker(false, kFullVolume, 50ms);
    ASSERT_TRUE(speaker.Start());
    speaker.Schedule(ToneSegment{1s, 60, 1193});
    ASSERT_TRUE(ClosedAfter(speaker, 1));
    std::this_thread::sleep_for(200ms);  // a long silence, with no device
    EXPECT_FALSE(speaker.DeviceOpen());
    const Time later = 9s;
    speaker.Schedule(ToneSegment{later, 100, 1193});
    speaker.Schedule(ToneSegment{later + ToneTickTime(100), 50, 2386});
    ASSERT_TRUE(ClosedAfter(speaker, 2));
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  const auto streams = fifo.Stop();
  ASSERT_EQ(streams.size(), 2u) << "one stream for each opening of the device";

  const std::vector<Stretch> first = SoundingStretches(streams[0]);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(static_cast<double>(first[0].end - first[0].begin), static_cast<double>(SampleOfTick(60)), 4.0);
  for (size_t i = first[0].end + 20; i < streams[0].size(); ++i) ASSERT_EQ(streams[0][i], 0) << "sample " << i;

  const std::vector<int16_t>& s = streams[1];
  const std::vector<Stretch> second = SoundingStretches(s);
  ASSERT_EQ(second.size(), 1u) << "the two joined tones sound as one stretch";
  // The device may stream a buffer of its own silence before it starts
  // taking samples; the tone starts on the first sample taken.
  const int64_t start = second[0].begin;
  EXPECT_LE(start, SdlSpeaker::kDeviceFrames + 3) << "the first tone starts with the new stream";
  EXPECT_NEAR(static_cast<double>(second[0].end - start), static_cast<double>(SampleOfTick(150)), 4.0)
      << "both tones for their full length, nothing lost at the join";
  const Stretch high{start, start + SampleOfTick(100)}, low{start + SampleOfTick(100), second[0].end};
  EXPECT_NEAR(FrequencyOf(ZeroCrossings(s, high)), 1193180.0 / 1193, 2.0);
  EXPECT_NEAR(FrequencyOf(ZeroCrossings(s, low)), 1193180.0 / 2386, 2.0);
  for (size_t i = second[0].end + 20; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "sample " << i;
}

}  // namespace
}  // namespace vq::host
