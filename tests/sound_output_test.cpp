// The speaker's ways to the sound: straight to a sound server of the test's
// own, which plays into nothing, or through SDL's audio.
#include "host/sdl/sound_output.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "host/sdl/pulse_output.h"
#include "host/sdl/sdl_speaker.h"
#include "own_sound_server.h"
#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::Within;

constexpr SoundFormat kFormat{48000, 1024};

// A source of silence that counts what it was asked for.
struct CountedSource {
  std::atomic<long> calls{0};
  std::atomic<long> frames{0};
  SampleSource source() {
    return [this](int16_t* out, int n) {
      std::fill(out, out + n, int16_t{0});
      frames += n;
      ++calls;
    };
  }
};

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no sound server to start here";
    address_.emplace("PULSE_SERVER", server_.address().c_str());
  }

  testing::OwnSoundServer server_;
  std::optional<ScopedEnv> address_;
};

// Each request is a wake-up of the output's thread: the server asks for
// most of a buffer at a time (fitting its output to the queue, it asks for a
// quarter), and once the output is gone nothing is asked of its source.
TEST_F(SoundServerTest, TheServerAsksForMostOfABufferAtATimeAndNothingOnceTheOutputIsGone) {
  CountedSource counted;
  std::unique_ptr<PulseOutput> output = PulseOutput::Open(kFormat, counted.source());
  ASSERT_TRUE(output);
  ASSERT_TRUE(Within(10s, [&] { return counted.calls >= 20; })) << "the server stopped asking";
  output.reset();
  const long calls = counted.calls, frames = counted.frames;
  EXPECT_GE(frames / calls, kFormat.buffer_frames / 2) << calls << " requests for " << frames << " frames";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(counted.calls, calls);
}

struct WayCase {
  const char* name;
  const char* driver;  // SDL_AUDIODRIVER, or none
  bool server;         // whether the sound server answers
  SoundOutputs::Way way;
};

class SoundWayTest : public SoundServerTest, public ::testing::WithParamInterface<WayCase> {};

TEST_P(SoundWayTest, TheWayIsChosenAtTheFirstOpening) {
  const WayCase& c = GetParam();
  ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
  ScopedEnv file("SDL_DISKAUDIOFILE", (testing::MakeTempDir() + "/sound.raw").c_str());
  if (!c.server) server_.Stop();
  CountedSource counted;
  SoundOutputs outputs(kFormat);
  EXPECT_EQ(outputs.way(), SoundOutputs::Way::Undecided);
  std::unique_ptr<SoundOutput> output = outputs.Open(counted.source());
  EXPECT_EQ(outputs.way(), c.way);
  if (c.way == SoundOutputs::Way::Server || (c.driver && std::string(c.driver) == "disk")) {
    ASSERT_TRUE(output);
    EXPECT_TRUE(Within(10s, [&] { return counted.calls > 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SoundWayTest,
    ::testing::Values(WayCase{"NoDriverNamed", nullptr, true, SoundOutputs::Way::Server},
                      WayCase{"TheServersOwnDriverNamed", "pulseaudio", true, SoundOutputs::Way::Server},
                      WayCase{"AnotherDriverNamed", "disk", true, SoundOutputs::Way::Sdl},
                      WayCase{"NoServerAnswers", nullptr, false, SoundOutputs::Way::Sdl}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

// A sound server that goes away takes the tones sounding with it; once it
// is back, the next tone finds it.
TEST_F(SoundServerTest, TheSpeakerFindsTheServerAgainAfterItWentAway) {
  ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
  SdlSpeaker speaker(false);
  ASSERT_TRUE(speaker.Start());
  EXPECT_EQ(speaker.way(), SoundOutputs::Way::Server);
  speaker.Schedule(ToneSegment{1s, 20000, 1325});  // some 34 s
  ASSERT_TRUE(Within(10s, [&] { return speaker.DeviceOpen(); }));

  server_.Stop();
  EXPECT_TRUE(Within(10s, [&] { return !speaker.DeviceOpen(); })) << "the speaker kept a lost output";

  testing::OwnSoundServer again;
  ASSERT_TRUE(again.running());
  ScopedEnv address("PULSE_SERVER", again.address().c_str());
  speaker.Schedule(ToneSegment{40s, 200, 1325});
  EXPECT_TRUE(Within(10s, [&] { return speaker.DeviceOpen() && speaker.openings() == 2; }))
      << speaker.openings() << " openings";
}

// A server that takes the connection and never answers is given up on
// within the answer time, rather than holding the speaker's thread.
TEST(PulseOutputTest, AServerThatNeverAnswersIsGivenUpOn) {
  const std::string path = testing::MakeTempDir() + "/silent";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ScopedEnv server("PULSE_SERVER", ("unix:" + path).c_str());

  CountedSource counted;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(PulseOutput::Open(kFormat, counted.source()));
  const auto waited = std::chrono::steady_clock::now() - started;
  // The server's library would wait half a minute of its own.
  EXPECT_LT(waited, std::chrono::microseconds(PulseOutput::kAnswerTime) + 5s);
  close(listener);
}

}  // namespace
}  // namespace vq::host
