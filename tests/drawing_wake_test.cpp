// When a drawing wakes the window's main thread: once the game's thread has
// looked whether it changed the picture, so that passes that wipe and draw
// again what stands where it stood cost the main thread nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "host/sdl/sdl_machine.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;

void Draw(Display& d, int x, int y, uint8_t colour) {
  uint8_t* p = d.LockPixels();
  p[y * kScreenWidth + x] = colour;
  ChangedRows row;
  row.Add(y);
  d.UnlockPixels(row);
}

void Sleep(Machine& m, Time t) { m.clock().SleepUntil(m.clock().Now() + t); }

struct Rounds {
  long main_thread_sleeps = 0;
  long presents = 0;
};

// Forty runs of passes, each followed by a sleep as the pacer's, on SDL's
// dummy drivers: what the main thread did meanwhile, and after a last
// change of the picture.
Rounds PlayRounds(bool move, long& presents_after_a_change) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  SdlMachine machine(options);
  std::atomic<long> sleeps{0};
  machine.SetBeforeSleep([&] { ++sleeps; });
  Rounds rounds;
  machine.Run([&] {
    Display& d = machine.display();
    d.Open();
    Draw(d, 100, 100, 14);
    Sleep(machine, 150ms);
    const long sleeps_before = sleeps.load(), presents_before = machine.presents();
    for (int i = 0; i < 40; ++i) {
      const int x = move ? 101 + i : 100;
      Draw(d, x - 1, 100, 0);  // the plane wiped where it was...
      Draw(d, x, 100, 14);     // ...and drawn where it is
      Sleep(machine, 5ms);
    }
    rounds = {sleeps.load() - sleeps_before, machine.presents() - presents_before};
    Draw(d, 300, 200, 4);
    Sleep(machine, 150ms);
    presents_after_a_change = machine.presents() - presents_before - rounds.presents;
    d.Close();
    return 0;
  });
  return rounds;
}

TEST(DrawingWakeTest, PassesThatLeaveThePictureAsItWasNeverWakeTheMainThread) {
  long presents_after_a_change = 0;
  const Rounds still = PlayRounds(false, presents_after_a_change);
  EXPECT_EQ(still.presents, 0);
  // The main thread's own look at the signals comes every 100 ms, a few
  // times in the 40 runs of 5 ms, more on a busy machine.
  EXPECT_LE(still.main_thread_sleeps, 12) << "of 40 runs of passes";
  EXPECT_EQ(presents_after_a_change, 1) << "a change is shown all the same";

  const Rounds moving = PlayRounds(true, presents_after_a_change);
  EXPECT_GE(moving.presents, 1);
  EXPECT_GE(moving.main_thread_sleeps, moving.presents);
}

}  // namespace
}  // namespace vq::host
