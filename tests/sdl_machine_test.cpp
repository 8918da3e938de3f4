#include "host/sdl/sdl_machine.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "own_x_server.h"
#include "platform/pacer.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

int ThreadsOfThisProcess() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// A key press as the window reports it, pushed from any thread.
void PushKey(SDL_Keycode key, SDL_Scancode place, uint16_t modifiers, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = place;
  e.key.keysym.mod = modifiers;
  SDL_PushEvent(&e);
}

void PushWindowClose() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Closes the window from another thread 200 ms from now; `closed_at` tells
// when, so that the waits it ends can say how long they took to notice.
class LaterWindowClose {
 public:
  LaterWindowClose()
      : thread_([this] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          closed_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
          PushWindowClose();
        }) {}
  ~LaterWindowClose() { thread_.join(); }
  // The time since the close, once it has happened.
  std::chrono::steady_clock::duration Since() const {
    return std::chrono::steady_clock::now().time_since_epoch() -
           std::chrono::steady_clock::duration(closed_at_.load());
  }

 private:
  std::atomic<int64_t> closed_at_{0};
  std::thread thread_;
};

// Asks the machine to quit when the test has not ended in time, so that a
// key that never comes fails the test instead of hanging it.
class Watchdog {
 public:
  Watchdog(SdlMachine& machine, std::chrono::seconds limit)
      : thread_([this, &machine, limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [&] { return done_; })) machine.RequestEnd();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// The machine on SDL's dummy video and audio drivers, as on a machine with
// no screen and no sound card.
class SdlMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  static SdlMachineOptions Quiet() {
    SdlMachineOptions o;
    o.scale = 1;
    return o;
  }
  static void Draw(Display& d, int x, int y, uint8_t colour) {
    uint8_t* p = d.LockPixels();
    ChangedRows changed;
    if (p[y * kScreenWidth + x] != colour) changed.Add(y);
    p[y * kScreenWidth + x] = colour;
    d.UnlockPixels(changed);
  }
  static void Pause(SdlMachine& m, Time t) { m.clock().SleepUntil(m.clock().Now() + t); }
};

TEST_F(SdlMachineTest, TheGameOpensAndClosesTheWindowFromItsOwnThread) {
  SdlMachine machine(Quiet());
  const std::thread::id main_thread = std::this_thread::get_id();
  const int status = machine.Run([&] {
    EXPECT_NE(std::this_thread::get_id(), main_thread);
    EXPECT_FALSE(machine.display().IsOpen());
    EXPECT_TRUE(machine.display().Open());
    EXPECT_TRUE(machine.display().IsOpen());
    EXPECT_TRUE(machine.display().Open());  // already open: nothing changes
    machine.display().Close();
    EXPECT_FALSE(machine.display().IsOpen());
    return 42;
  });
  EXPECT_EQ(status, 42);
}

TEST_F(SdlMachineTest, WithoutADisplayNoWindowOpens) {
  setenv("SDL_VIDEODRIVER", "no-such-display", 1);
  SdlMachine machine(Quiet());
  PlatformOptions unpaced;
  unpaced.passes_per_second = 0;
  Platform platform(machine, unpaced);
  bool opened = true;
  vq::testing::Ending ending;
  machine.Run([&] {
    opened = machine.display().Open();
    ending = vq::testing::RunCatching([&] {
      platform.ClearScreen();
      platform.EnterGraphicsMode();
    });
    return 0;
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(ending.kind, vq::testing::Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
}

// The window is shown anew only when the picture differs from the one last
// shown: drawing that leaves every pixel as it was shows nothing new.
TEST_F(SdlMachineTest, PresentsOnlyWhenThePictureChanged) {
  SdlMachine machine(Quiet());
  long after_open = 0, after_change = 0, after_undone = 0, after_idle = 0;
  machine.Run([&] {
    Display& d = machine.display();
    d.Open();
    Pause(machine, 150ms);
    after_open = machine.presents();
    Draw(d, 100, 100, 14);
    Pause(machine, 150ms);
    after_change = machine.presents();
    {  // a row told as changed whose pixels end as the window shows them
      uint8_t* p = d.LockPixels();
      p[200 * kScreenWidth + 200] = 4;
      p[200 * kScreenWidth + 200] = 0;
      ChangedRows row;
      row.Add(200);
      d.UnlockPixels(row);
    }
    for (int i = 0; i < 50; ++i) Draw(d, 100, 100, 14);  // the same pixel again and again
    Pause(machine, 150ms);
    after_undone = machine.presents();
    Pause(machine, 150ms);
    after_idle = machine.presents();
    d.Close();
    return 0;
  });
  EXPECT_GE(after_open, 1);
  EXPECT_EQ(after_change, after_open + 1);
  EXPECT_EQ(after_undone, after_change);
  EXPECT_EQ(after_idle, after_undone);
}

// One window, made once, with SDL's software renderer unless the
// environment names another; reopening makes a second, and only then.
TEST_F(SdlMachineTest, TheWindowIsMadeOnceWithTheSoftwareRenderer) {
  const struct {
    const char* named;  // SDL_RENDER_DRIVER, or null
  } cases[] = {{nullptr}, {"software"}, {"no-such-renderer"}};
  for (const auto& c : cases) {
    if (c.named)
      setenv("SDL_RENDER_DRIVER", c.named, 1);
    else
      unsetenv("SDL_RENDER_DRIVER");
    SdlMachine machine(Quiet());
    long made_at_open = 0, made_after_reopen = 0;
    std::string renderer;
    machine.Run([&] {
      machine.display().Open();
      made_at_open = machine.windows_made();
      renderer = machine.renderer_name();
      machine.display().Close();
      machine.display().Open();
      made_after_reopen = machine.windows_made();
      machine.display().Close();
      return 0;
    });
    const char* what = c.named ? c.named : "(none named)";
    EXPECT_EQ(made_at_open, 1) << what;
    EXPECT_EQ(made_after_reopen, 2) << what;
    EXPECT_EQ(renderer, "software") << what;
  }
  unsetenv("SDL_RENDER_DRIVER");
}

// The main thread wakes for a drawn change and shows it at once, not on
// the next tick of a clock of its own: the time from UnlockPixels to the
// present stays far below the main thread's longest sleep.
TEST_F(SdlMachineTest, ADrawnChangeIsShownAtOnce) {
  SdlMachine machine(Quiet());
  std::vector<Time> delays;
  machine.Run([&] {
    Display& d = machine.display();
    d.Open();
    Pause(machine, 100ms);
    for (int i = 0; i < 10; ++i) {
      const long before = machine.presents();
      Draw(d, 10 + i, 10, 14);
      for (int wait = 0; wait < 500 && machine.presents() == before; ++wait) std::this_thread::sleep_for(1ms);
      delays.push_back(machine.last_present_delay());
      Pause(machine, 30ms);  // more than a display frame: each change may go at once
    }
    d.Close();
    return 0;
  });
  ASSERT_EQ(delays.size(), 10u);
  std::sort(delays.begin(), delays.end());
  EXPECT_GT(delays[5], Time::zero());
  EXPECT_LT(delays[5], 6ms) << "median of the time from the drawing to the present";
}

TEST_F(SdlMachineTest, WindowKeysQueueInOrderAndAltEnterStaysWithTheWindow) {
  SdlMachine machine(Quiet());
  std::vector<PcKey> keys;
  bool full_screen = false;
  machine.Run([&] {
    machine.display().Open();
    PushKey(SDLK_s, SDL_SCANCODE_S, KMOD_LSHIFT);
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // the window's own
    PushKey(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM);
    PushKey(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, true);  // held down: auto-repeat
    PushKey(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE);       // Num Lock off
    PushKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);  // queues nothing
    for (int i = 0; i < 5; ++i)
      if (const auto key = machine.keyboard().WaitForKey()) keys.push_back(*key);
    Pause(machine, 100ms);
    EXPECT_FALSE(machine.keyboard().TakeKey().has_value());
    full_screen = machine.IsFullScreen();
    machine.display().Close();
    return 0;
  });
  const std::vector<PcKey> expected = {{'S', 31}, {'8', 72}, {'8', 72}, {0, 72}, {3, 46}};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(full_screen);
}

// Print Screen saves the picture as it stands into the chosen folder, and the
// game never sees the key: the next key it gets is the one pressed after.
TEST_F(SdlMachineTest, PrintScreenSavesThePictureAndTheGameNeverSeesTheKey) {
  SdlMachineOptions options = Quiet();
  options.screenshot_dir = vq::testing::MakeTempDir();
  SdlMachine machine(options);
  std::optional<PcKey> first_key;
  machine.Run([&] {
    machine.display().Open();
    Draw(machine.display(), 10, 20, 14);
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE);
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, true);  // held: one picture
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT);
    PushKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
    first_key = machine.keyboard().WaitForKey();
    machine.display().Close();
    return 0;
  });
  EXPECT_EQ(first_key, (PcKey{'a', 30}));
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(options.screenshot_dir))
    saved.push_back(entry.path().string());
  ASSERT_EQ(saved.size(), 2u) << "a picture for each press, none for the repeat";
  const vq::testing::IndexedPng png = vq::testing::ReadIndexedPng(saved[0]);
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.pixels[20 * kScreenWidth + 10], 14);
  EXPECT_EQ(png.pixels[20 * kScreenWidth + 11], 0);
  EXPECT_EQ(png.per_unit_x, 48u);
}

// The line that names the picture saved shows the folder's name as text:
// a control character in it can neither clear the terminal nor end the line.
TEST_F(SdlMachineTest, PrintScreensLineShowsTheFoldersControlCharactersEscaped) {
  SdlMachineOptions options = Quiet();
  options.screenshot_dir = vq::testing::MakeTempDir() + "/shots\x1b[2J\nmore";
  ASSERT_EQ(mkdir(options.screenshot_dir.c_str(), 0700), 0);
  SdlMachine machine(options);
  ::testing::internal::CaptureStderr();
  machine.Run([&] {
    machine.display().Open();
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE);
    PushKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
    machine.keyboard().WaitForKey();  // the picture was saved before
    machine.display().Close();
    return 0;
  });
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("vorquoda: screenshot saved as "), std::string::npos) << told;
  EXPECT_NE(told.find("/shots\\x1b[2J\\x0amore/vorquoda-"), std::string::npos) << told;
  EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

// Pause stops the game at the next thing it asks of the machine; the next
// key, Escape too, only ends the pause; the pace starts afresh after it, so
// the passes missed never come in a burst.
TEST_F(SdlMachineTest, PauseHoldsTheGameUntilAKeyWhichItSwallows) {
  SdlMachine machine(Quiet());
  PlatformOptions paced;
  paced.passes_per_second = 200;
  Platform platform(machine, paced);
  std::atomic<long> passes{0};
  std::atomic<bool> stop{false};
  long paused_from = 0, paused_until = 0, resumed_at = 0, after_resume = 0, stretch_ms = 0;
  bool paused = false;
  std::vector<PcKey> keys;
  std::thread player;
  machine.Run([&] {
    machine.display().Open();
    player = std::thread([&] {
      std::this_thread::sleep_for(100ms);
      PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE);
      std::this_thread::sleep_for(100ms);
      paused = machine.IsPaused();
      paused_from = passes.load();
      std::this_thread::sleep_for(400ms);
      paused_until = passes.load();
      PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);  // only ends the pause
      // From the first pass after the pause, on a busy machine however late
      // that comes: the passes of the next stretch are those of its length.
      const auto give_up = steady_clock::now() + 10s;
      while (passes.load() == paused_until && steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
      resumed_at = passes.load();
      const auto stretch_start = steady_clock::now();
      std::this_thread::sleep_for(100ms);
      after_resume = passes.load();
      stretch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - stretch_start).count();
      PushKey(SDLK_b, SDL_SCANCODE_B, KMOD_NONE);
      std::this_thread::sleep_for(100ms);
      stop = true;
    });
    while (!stop && !machine.EndRequested()) {
      if (const auto key = machine.keyboard().TakeKey()) keys.push_back(*key);
      platform.EndOfPass();
      ++passes;
    }
    machine.display().Close();
    return 0;
  });
  player.join();
  EXPECT_TRUE(paused);
  EXPECT_EQ(paused_until, paused_from) << "no pass ran while paused";
  EXPECT_GT(paused_from, 0);
  // Some 100 ms at 200 a second: about 20 passes; the 80 missed while
  // paused would come on top of them as a burst.
  EXPECT_GT(resumed_at, paused_until) << "the game goes on after the pause";
  EXPECT_GT(after_resume - resumed_at, 5);
  EXPECT_LT(after_resume - resumed_at, stretch_ms / 5 + 30) << "in " << stretch_ms << " ms";
  EXPECT_EQ(keys, (std::vector<PcKey>{{'b', 48}})) << "Escape only ended the pause";
  EXPECT_FALSE(machine.IsPaused());
  // Half a second held, as a recording tells it.
  EXPECT_GE(machine.TimePaused(), 400ms);
  EXPECT_LT(machine.TimePaused(), 1500ms);
}

// A controller plugged in while the game runs: its keys join the keyboard's
// queue in order, and Guide pauses like the Pause key.
TEST_F(SdlMachineTest, AControllerPluggedInSendsKeysAndGuidePauses) {
  // SDL gives controllers to the window with the keyboard's focus, which the
  // dummy display never has.
  vq::testing::ScopedEnv background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  // The test plugs the pad in from the game's thread while the machine starts
  // its controllers on the main thread: SDL's joysticks are started first,
  // here, before either thread runs.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  SdlMachine machine(Quiet());
  const Watchdog watchdog(machine, 10s);
  std::vector<PcKey> keys;
  bool paused_by_guide = false;
  machine.Run([&] {
    machine.display().Open();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    EXPECT_NE(pad, nullptr);
    Pause(machine, 100ms);  // time to see it plugged in
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);  // the stick to the right
    for (int i = 0; i < 2; ++i)
      if (const auto key = machine.keyboard().WaitForKey()) keys.push_back(*key);  // at once, then repeated
    SDL_JoystickSetVirtualAxis(pad, 0, 0);
    PushKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
    SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);  // south: fire
    for (int i = 0; i < 2; ++i)
      if (const auto key = machine.keyboard().WaitForKey()) keys.push_back(*key);
    SDL_JoystickSetVirtualButton(pad, 0, SDL_RELEASED);
    Pause(machine, 100ms);
    machine.keyboard().DiscardKeys();
    SDL_JoystickSetVirtualButton(pad, 5, SDL_PRESSED);  // Guide
    const auto deadline = steady_clock::now() + 2s;
    while (!machine.IsPaused() && steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    paused_by_guide = machine.IsPaused();
    SDL_JoystickSetVirtualButton(pad, 6, SDL_PRESSED);  // Start ends the pause, swallowed
    while (machine.IsPaused() && steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);  // unplugged: the game goes on
    Pause(machine, 100ms);
    EXPECT_FALSE(machine.keyboard().TakeKey()) << "Start only ended the pause";
    machine.display().Close();
    return 0;
  });
  const std::vector<PcKey> expected = {{'6', 77}, {'6', 77}, {'a', 30}, {' ', 57}};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(paused_by_guide);
  EXPECT_FALSE(machine.IsPaused());
}

TEST_F(SdlMachineTest, ClosingTheWindowEndsAWaitWithinAFifthOfASecond) {
  SdlMachine machine(Quiet());
  steady_clock::duration sleep_woke{}, key_wait_woke{};
  bool no_key = false;
  machine.Run([&] {
    machine.display().Open();
    {
      LaterWindowClose close;
      machine.clock().SleepUntil(machine.clock().Now() + std::chrono::seconds(30));
      sleep_woke = close.Since();
    }
    const auto before = steady_clock::now();
    no_key = !machine.keyboard().WaitForKey().has_value();  // nothing can come any more
    key_wait_woke = steady_clock::now() - before;
    machine.display().Close();
    return 0;
  });
  EXPECT_TRUE(machine.EndRequested());
  EXPECT_LT(sleep_woke, 200ms);
  EXPECT_TRUE(no_key);
  EXPECT_LT(key_wait_woke, 200ms);
}

// A key pressed while the main loop's pacer sleeps is taken at once, not at
// the end of the sleep; with no key the sleep lasts its time.
TEST_F(SdlMachineTest, AKeyEndsThePacersSleep) {
  SdlMachine machine(Quiet());
  steady_clock::duration quiet_sleep{}, sleep_with_key{};
  machine.Run([&] {
    machine.display().Open();
    Pacer pacer(machine, 2);  // a pass each 500 ms
    pacer.EndOfPass();
    auto start = steady_clock::now();
    pacer.EndOfPass();
    quiet_sleep = steady_clock::now() - start;
    std::thread presser([] {
      std::this_thread::sleep_for(30ms);
      PushKey(SDLK_6, SDL_SCANCODE_6, KMOD_NONE);
    });
    start = steady_clock::now();
    pacer.EndOfPass();
    sleep_with_key = steady_clock::now() - start;
    presser.join();
    EXPECT_TRUE(machine.keyboard().TakeKey().has_value());
    machine.display().Close();
    return 0;
  });
  EXPECT_GT(quiet_sleep, 400ms);
  EXPECT_LT(sleep_with_key, 250ms);
}

// Closing the window while the game waits on a picture file that never
// comes (a pipe whose writer sends nothing) ends the wait at once.
TEST_F(SdlMachineTest, ClosingTheWindowEndsABlockedReadOfAFile) {
  const std::string fifo = vq::testing::MakeTempDir() + "/quoda";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int silent_writer = open(fifo.c_str(), O_RDWR);  // holds the pipe open, writes nothing
  ASSERT_GE(silent_writer, 0);
  SdlMachine machine(Quiet());
  steady_clock::duration read_ended{};
  size_t got = 1;
  machine.Run([&] {
    machine.display().Open();
    {
      LaterWindowClose close;
      FileError error{};
      if (const auto file = machine.files().OpenForReading(fifo, error)) {
        uint8_t bytes[64];
        got = file->Read(bytes, error);
      }
      read_ended = close.Since();
    }
    machine.display().Close();
    return 0;
  });
  close(silent_writer);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(machine.EndRequested());
  EXPECT_LT(read_ended, 200ms);
}

// SIGTERM while the game waits for a tone to play out: the game ends as on
// Escape, with status 0, the window closed and no thread left behind.
TEST_F(SdlMachineTest, SigtermDuringAToneWaitEndsTheGameWithStatusZero) {
  // A thread started and joined first brings up any helper thread of the
  // runtime itself (a sanitizer's), so that only the machine's are counted.
  std::thread([] {}).join();
  const int threads_before = ThreadsOfThisProcess();
  int status = -1;
  bool window_open_at_end = true;
  steady_clock::duration ended_after{};
  {
    SdlMachine machine(Quiet());
    PlatformOptions unpaced;
    unpaced.passes_per_second = 0;
    Platform platform(machine, unpaced);
    std::thread terminator;
    const auto start = steady_clock::now();
    status = machine.Run([&] {
      const int s = RunUntilEnd(platform, [&] {
        platform.ClearScreen();
        platform.EnterGraphicsMode();
        terminator = std::thread([] {
          std::this_thread::sleep_for(300ms);
          kill(getpid(), SIGTERM);
        });
        for (;;) platform.PlayTone(440, 1000);  // about 55 s each
      });
      window_open_at_end = machine.display().IsOpen();
      return s;
    });
    ended_after = steady_clock::now() - start;
    terminator.join();
  }
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(window_open_at_end);
  EXPECT_LT(ended_after, 5s);
  EXPECT_EQ(ThreadsOfThisProcess(), threads_before);
}

// The window closed while a drawn change waits for the display's next
// refresh: the game's next request (here, to open the window again) still
// wakes the main thread at once, whose longest sleep with no window is a
// second.
TEST_F(SdlMachineTest, AWindowClosedWhileAChangeWaitsLeavesTheMainThreadWakeable) {
  vq::testing::OwnXServer server;
  if (!server.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
  vq::testing::ScopedEnv x11("SDL_VIDEODRIVER", "x11");
  vq::testing::ScopedEnv display("DISPLAY", server.name().c_str());
  SdlMachine machine(Quiet());
  const Watchdog watchdog(machine, 30s);
  steady_clock::duration longest_open{};
  machine.Run([&] {
    Display& d = machine.display();
    for (int round = 0; round < 20; ++round) {
      const auto asked = steady_clock::now();
      if (!d.Open()) break;
      longest_open = std::max(longest_open, steady_clock::now() - asked);
      Pause(machine, 50ms);  // shown
      const long before = machine.presents();
      Draw(d, 10 + round, 10, 14);
      while (machine.presents() == before && !machine.EndRequested()) std::this_thread::sleep_for(100us);
      Draw(d, 10 + round, 11, 14);  // within the refresh that showed the first
      d.Close();
    }
    return 0;
  });
  EXPECT_FALSE(machine.EndRequested()) << "the watchdog ended it";
  EXPECT_LT(longest_open, 500ms);
}

// At volume 0 the machine is as silent as muted: it never opens the audio
// device, so SDL's disk driver writes no file; at any other volume it plays.
TEST_F(SdlMachineTest, VolumeZeroOpensNoAudioDevice) {
  for (const int volume : {0, 30}) {
    const std::string file = vq::testing::MakeTempDir() + "/sound.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    SdlMachineOptions options = Quiet();
    options.volume = volume;
    {
      SdlMachine machine(options);
      machine.Run([&] {
        machine.speaker().Schedule(ToneSegment{machine.clock().Now(), 100, 1193});
        Pause(machine, 300ms);
        return 0;
      });
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    const std::string played = vq::testing::ReadWholeFile(file);
    if (volume == 0) {
      EXPECT_TRUE(played.empty()) << "volume 0 played " << played.size() << " bytes";
    } else {
      EXPECT_FALSE(played.empty()) << "volume " << volume;
    }
  }
}

// ---- The game binary on the dummy drivers ----

class SdlMachineBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vq::testing::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void WritePicture(const std::string& contents) {
    std::ofstream out(dir_ + "/quoda", std::ios::binary);
    out << contents;
  }
  std::string dir_;
};

TEST_F(SdlMachineBinary, EscapeOnTheTitleScreenEndsWithStatusZero) {
  WritePicture("4,4,4\r\n666\r\n");
  const auto result = vq::testing::RunBinary("--mute", "\x1b", dir_, 30);
  EXPECT_EQ(result.status, 0) << result.error;
}

TEST_F(SdlMachineBinary, TheEndOfRedirectedInputEndsTheGameWithStatusZero) {
  WritePicture("666\r\n");
  const auto result = vq::testing::RunBinary("", "s66 ", dir_, 60);  // start, move twice, fire, end
  EXPECT_EQ(result.status, 0) << result.error;
}

// SDL falls back on a driver that shows nothing when no display can be
// reached; unless the player named that driver, there is no display: the
// graphics mode fails as the game reports it.
TEST_F(SdlMachineBinary, ADriverThatShowsNothingCountsAsNoDisplayUnlessNamed) {
  WritePicture("666\r\n");
  const struct {
    const char* environment;
    int status;
    bool reported;
  } cases[] = {
      {"SDL_VIDEODRIVER= DISPLAY= WAYLAND_DISPLAY=", 255, true},  // SDL's own fallback
      {"SDL_VIDEODRIVER=no-such-driver", 255, true},
      {"SDL_VIDEODRIVER=offscreen", 0, false},
      {"SDL_VIDEODRIVER=x11,offscreen DISPLAY= WAYLAND_DISPLAY=", 0, false},  // named in a list
  };
  for (const auto& c : cases) {
    const auto result = vq::testing::RunBinary("--mute", "\x1b", dir_, 30, VQ_BINARY, c.environment);
    EXPECT_EQ(result.status, c.status) << c.environment << ": " << result.error;
    EXPECT_EQ(result.output.find("Illegal function call") != std::string::npos, c.reported)
        << c.environment << ": " << result.output;
  }
}

// The X server going away ends the game as a closed window does: the end
// sequence runs (the screen is dumped), the terminal is told, status 0.
TEST_F(SdlMachineBinary, LosingTheDisplayEndsTheGameAsClosingTheWindowDoes) {
  vq::testing::OwnXServer server;
  if (!server.running()) GTEST_SKIP() << "no Xvfb to run an X server of the test's own";
  WritePicture("666\r\n");
  int input[2];
  ASSERT_EQ(pipe(input), 0);  // no key ever comes
  const std::string error_path = dir_ + "/error.txt";
  const int error_fd = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = vq::testing::StartBinary({"--mute", "--dump-screen", "end.png"}, dir_, input[0], -1, error_fd,
                                             {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.name()});
  close(error_fd);
  close(input[0]);
  std::this_thread::sleep_for(1500ms);  // the title screen is up
  server.Stop();
  const std::optional<int> status = vq::testing::WaitForExit(pid, 10);
  close(input[1]);
  EXPECT_EQ(status, 0);
  // The line first (a sanitizer's report may follow), and none of Xlib's.
  const std::string error = vq::testing::ReadWholeFile(error_path);
  EXPECT_EQ(error.substr(0, error.find('\n') + 1), "vorquoda: the connection to the display was lost\n");
  EXPECT_EQ(error.find("X connection"), std::string::npos) << error;
  EXPECT_TRUE(vq::testing::ReadIndexedPng(dir_ + "/end.png").read) << "the end sequence ran";
}

// Without a sound device the game goes on silently and says so in one line
// of its own, with no noise from the audio libraries.
TEST_F(SdlMachineBinary, WithoutASoundDeviceOneLineSaysTheGamePlaysSilently) {
  WritePicture("666\r\n");
  const auto result = vq::testing::RunBinary("", "\x1b", dir_, 30, VQ_BINARY, "SDL_AUDIODRIVER=no-such-driver");
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.error, "vorquoda: no sound device could be opened; the game plays silently\n");
}

TEST_F(SdlMachineBinary, ThePictureAtTheEndIsWrittenAsAnIndexedPng) {
  WritePicture("12,12,12,12\r\n666\r\n");
  const auto result = vq::testing::RunBinary("--mute --dump-screen end.png", "\x1b", dir_, 30);
  ASSERT_EQ(result.status, 0) << result.error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ + "/end.png").c_str())) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 350u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // Four cells of 3 x 3 pixels from the top left corner, cut off above the
  // screen, in light red; the row below them black.
  const auto at = [&](int x, int y) { return &rgb[(y * 640 + x) * 3]; };
  bool cell_light_red = true;
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= 10; ++x) {
      const uint8_t* p = at(x, y);
      cell_light_red &= p[0] == 0xff && p[1] == 0x55 && p[2] == 0x55;
    }
  EXPECT_EQ(at(0, 2)[0], 0);
  EXPECT_TRUE(cell_light_red);
  // The same kind of file as a screenshot: 4-bit indexed, with the pixels' shape.
  const vq::testing::IndexedPng png = vq::testing::ReadIndexedPng(dir_ + "/end.png");
  EXPECT_EQ(png.bit_depth, 4);
  EXPECT_EQ(png.palette.size(), 16u);
  EXPECT_TRUE(png.has_pixel_shape && png.per_unit_x == 48 && png.per_unit_y == 35 && png.unit == 0);
}

TEST_F(SdlMachineBinary, BadOptionsAreRefusedWithStatusTwo) {
  WritePicture("666\r\n");
  for (const char* arguments : {"--scale 0", "--speed fast", "--no-such-option"}) {
    const auto result = vq::testing::RunBinary(arguments, "", dir_, 30);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.error.find("vorquoda: "), std::string::npos) << arguments;
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << arguments;
  }
  const auto version = vq::testing::RunBinary("--version", "", dir_, 30);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "vorquoda " VQ_VERSION "\n");
}

// A settings file with a broken line: the line is reported on the terminal
// with the file and its number, the rest is taken, the game still starts and
// the file is left as it was.
TEST_F(SdlMachineBinary, ABrokenSettingsLineIsReportedAndTheGameStillStarts) {
  WritePicture("666\r\n");
  const std::string settings_dir = dir_ + "/.config/vorquoda";
  std::filesystem::create_directories(settings_dir);
  const std::string settings = "# mine\nscale = huge\nmute = true\n";
  std::ofstream(settings_dir + "/settings") << settings;
  const auto result = vq::testing::RunBinary("", "\x1b", dir_, 30);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.error,
            "vorquoda: " + settings_dir + "/settings:2: scale wants a whole number from 1 to 16, not 'huge'; the line is ignored\n");
  EXPECT_EQ(vq::testing::ReadWholeFile(settings_dir + "/settings"), settings);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings_dir), {}), 1);

  const auto ignored = vq::testing::RunBinary("--no-settings", "\x1b", dir_, 30);
  EXPECT_EQ(ignored.status, 0);
  EXPECT_EQ(ignored.error, "");
}

}  // namespace
}  // namespace vq::host
