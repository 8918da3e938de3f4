// What the window's machine starts when: SDL's game-controller interface
// takes a couple of milliseconds, so it waits until the first picture is
// out, and a controller plugged in before the game started still sends
// keys; the icon is drawn on a thread of its own only once SDL's video has
// started, which changes the environment as it starts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "host/sdl/sdl_machine.h"
#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::Within;

void DrawAPixel(Display& display) {
  uint8_t* pixels = display.LockPixels();
  pixels[0] = 15;
  ChangedRows changed;
  changed.Add(0);
  display.UnlockPixels(changed);
}

TEST(ControllerStart, ControllersStartOnceTheFirstPictureIsOutAndFindThosePluggedInBefore) {
  const ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  // SDL gives controllers to the window with the keyboard's focus, which the
  // dummy display never has.
  const ScopedEnv background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  // The controller is plugged in before the game starts.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();

  bool before_window = true, before_picture = true, after_picture = false;
  std::optional<PcKey> fired;
  SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  {
    SdlMachine machine(options);
    machine.Run([&] {
      before_window = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
      if (!machine.display().Open()) return 1;
      before_picture = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
      DrawAPixel(machine.display());
      if (!Within(5s, [&] { return machine.presents() > 0; })) return 2;
      after_picture = Within(5s, [] { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; });
      std::this_thread::sleep_for(100ms);  // the machine's look at the controllers plugged in
      SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);  // south: fire
      Within(3s, [&] { return fired || (fired = machine.keyboard().TakeKey()); });
      SDL_JoystickClose(pad);
      SDL_JoystickDetachVirtual(index);
      machine.display().Close();
      return 0;
    });
  }
  EXPECT_FALSE(before_window);
  EXPECT_FALSE(before_picture);
  EXPECT_TRUE(after_picture);
  EXPECT_EQ(fired, (PcKey{' ', 57}));
}

TEST(IconStart, AnIconStillToBeDrawnIsDrawnOffTheMainThreadOnceSdlsVideoStarted) {
  const ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  std::thread::id drawn_on;
  bool video_started = false;
  SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  options.draw_icon = [&] {
    drawn_on = std::this_thread::get_id();
    video_started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    return WindowIcon{2, std::vector<uint8_t>(16, 255)};
  };
  {
    SdlMachine machine(options);
    machine.Run([&] {
      if (!machine.display().Open()) return 1;
      machine.display().Close();
      return 0;
    });
  }
  EXPECT_NE(drawn_on, std::thread::id()) << "drawn";
  EXPECT_NE(drawn_on, std::this_thread::get_id()) << "on a thread of its own";
  EXPECT_TRUE(video_started);
}

}  // namespace
}  // namespace vq::host
