// The window destroyed by another program just as the window's main thread
// is about to sleep, on an X server of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "host/sdl/sdl_machine.h"
#include "host/sdl/x11_connection.h"
#include "own_x_server.h"
#include "test_support.h"

// Last: Xlib's macros would clash with names above.
#include <SDL_syswm.h>

#include "other_x_client.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// The game's connection to the X server, on the main thread: that of the
// one window the process has.
::Display* GameConnection() {
  for (Uint32 id = 1; id < 10000; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (!window) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  }
  return nullptr;
}

// How the news of the window destroyed reaches the game between the main
// thread's last look at the events and its sleep, after the server sent it.
struct LateLossRow {
  const char* name;
  void (*reach)(::Display* game);
};

void PrintTo(const LateLossRow& row, std::ostream* out) { *out << row.name; }

const LateLossRow kLateLosses[] = {
    // Read with the answer to a request and taken in as SDL's events, as the
    // last look does, and what SDL asked meanwhile answered: the loss is
    // known, and the connection has nothing more to tell.
    {"TakenWithTheLastEvents",
     [](::Display* game) {
       XSync(game, False);
       SDL_Event event;
       while (SDL_PollEvent(&event))
         if (event.type == SDL_SYSWMEVENT) X11TakeSystemEvent(*event.syswm.msg);
       XSync(game, False);
     }},
    // Read with the answer to a request after SDL looked (as SDL's own
    // questions about the keyboard do): the event waits in Xlib's queue.
    {"ReadWithAnAnswer", [](::Display* game) { XSync(game, False); }},
};

// In a process of its own (a lost window leaves SDL behind for good): the
// game waits on the clock for 5 s; the time from the window's loss to the
// end of that wait, in milliseconds, or -1 when the loss ended nothing.
int MillisecondsToNoticeALateLoss(const LateLossRow& row) {
  vq::testing::OwnXServer server;
  vq::testing::ScopedEnv x11("SDL_VIDEODRIVER", "x11");
  vq::testing::ScopedEnv display("DISPLAY", server.name().c_str());
  vq::testing::OtherClient other(server.name());
  if (!other.connected()) return -2;
  SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  SdlMachine machine(options);
  std::atomic<bool> armed{false};
  bool done = false;
  steady_clock::time_point lost_at{};
  machine.SetBeforeSleep([&] {
    if (!armed.load() || std::exchange(done, true)) return;
    const std::optional<Window> window = other.WaitForGameWindow(2s);
    if (!window) return;
    other.Destroy(*window);
    row.reach(GameConnection());
    lost_at = steady_clock::now();
  });
  steady_clock::time_point woken_at{};
  machine.Run([&] {
    if (!machine.display().Open()) return 1;
    // Shown, the first picture out and the controllers looked for: the main
    // thread sleeps for a second at most now.
    machine.clock().SleepUntil(machine.clock().Now() + Time(300ms));
    armed = true;
    machine.clock().SleepUntil(machine.clock().Now() + Time(5s));
    woken_at = steady_clock::now();
    return 0;
  });
  if (!machine.EndRequested() || !done) return -1;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(woken_at - lost_at).count());
}

class LateLossTest : public ::testing::TestWithParam<LateLossRow> {};

// Its news in hand, the main thread never sleeps: the game ends at once, not
// at the main thread's next wake-up of its own.
TEST_P(LateLossTest, TheWindowLostJustBeforeTheSleepEndsTheGameAtOnce) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
  EXPECT_EXIT(
      {
        const int noticed = MillisecondsToNoticeALateLoss(GetParam());
        std::fprintf(stderr, "noticed after %d ms\n", noticed);
        _exit(noticed >= 0 && noticed < 500 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(XWindow, LateLossTest, ::testing::ValuesIn(kLateLosses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::host
