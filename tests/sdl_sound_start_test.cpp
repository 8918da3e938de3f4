// When the window's machine starts its sound: starting SDL's audio and
// opening the device take about as long as the rest of the start-up, so
// they wait until the first picture is out; a tone that comes before that
// starts them at once and sounds whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "host/pc/pc_timer.h"
#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_speaker.h"
#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::Within;

// The machine on SDL's dummy video driver, its sound written to a file by
// SDL's disk driver.
class SoundStart : public ::testing::Test {
 protected:
  SoundStart() : file_(testing::MakeTempDir() + "/sound.raw") {}
  static SdlMachineOptions Options() {
    SdlMachineOptions o;
    o.scale = 1;
    return o;
  }
  static void DrawAPixel(Display& display) {
    uint8_t* pixels = display.LockPixels();
    pixels[0] = 15;
    ChangedRows changed;
    changed.Add(0);
    display.UnlockPixels(changed);
  }
  // The samples the device took that were not silence.
  int64_t SoundingSamples() const {
    const std::string played = testing::ReadWholeFile(file_);
    int64_t sounding = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2)
      sounding += (static_cast<uint8_t>(played[i]) | static_cast<uint8_t>(played[i + 1]) << 8) != 0;
    return sounding;
  }

  const std::string file_;
  ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnv audio_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnv output_{"SDL_DISKAUDIOFILE", file_.c_str()};
  ScopedEnv delay_{"SDL_DISKAUDIODELAY", "1"};
};

TEST_F(SoundStart, TheAudioStartsOnlyOnceTheFirstPictureIsOut) {
  bool audio_before_window = true, audio_before_picture = true, audio_after_picture = false;
  {
    SdlMachine machine(Options());
    machine.Run([&] {
      audio_before_window = SDL_WasInit(SDL_INIT_AUDIO) != 0;
      if (!machine.display().Open()) return 1;
      audio_before_picture = SDL_WasInit(SDL_INIT_AUDIO) != 0;
      DrawAPixel(machine.display());
      if (!Within(5s, [&] { return machine.presents() > 0; })) return 2;
      audio_after_picture = Within(5s, [] { return SDL_WasInit(SDL_INIT_AUDIO) != 0; });
      return 0;
    });
  }
  EXPECT_FALSE(audio_before_window);
  EXPECT_FALSE(audio_before_picture);
  EXPECT_TRUE(audio_after_picture);
}

// With no window at all, a tone starts the sound, and is played from its
// first tick to its last.
TEST_F(SoundStart, AToneBeforeAnyPictureStartsTheSoundAndSoundsWhole) {
  constexpr int kTicks = 100;
  {
    SdlMachine machine(Options());
    const int status = machine.Run([&] {
      machine.speaker().Schedule(ToneSegment{machine.clock().Now(), kTicks, 1193});
      machine.clock().SleepUntil(machine.clock().Now() + ToneTickTime(kTicks) + 400ms);
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(machine.presents(), 0);
  }
  const double expected = std::chrono::duration<double>(ToneTickTime(kTicks)).count() * SdlSpeaker::kSampleRate;
  // A square wave crosses zero on a sample now and then.
  EXPECT_NEAR(static_cast<double>(SoundingSamples()), expected, expected * 0.02);
}

}  // namespace
}  // namespace vq::host
