// How often the machine's threads wake while the game waits for a key with
// a window open: with no controller, and with a controller plugged in and
// left alone (SDL's virtual one); and how a held stick's keys reach the game:
// the delay to the first, to the first repeat, and between repeats. On SDL's
// dummy display the main thread sleeps as on a real one, but looks at SDL's
// queue ten times a second besides, for events pushed a moment before their
// wake-up; run it on a real display (Xvfb will do) for the window's own
// figures. SDL gives controllers only to the window with the keyboard's
// focus; with no window manager to give it, run with
// SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "host/sdl/sdl_machine.h"

namespace {

using namespace std::chrono_literals;

// Voluntary and forced context switches of all the process's threads.
long ContextSwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.find("voluntary_ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
  }
  closedir(dir);
  return total;
}

double WakeUpsPerSecond(bool with_controller) {
  vq::host::SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  vq::host::SdlMachine machine(options);
  double rate = 0;
  machine.Run([&] {
    machine.display().Open();
    int index = -1;
    SDL_Joystick* pad = nullptr;
    if (with_controller) {
      index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
      pad = SDL_JoystickOpen(index);
    }
    std::this_thread::sleep_for(1s);  // settled
    const long before = ContextSwitches();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5s);
    const long after = ContextSwitches();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rate = (after - before - 2) / seconds;  // less this thread's own two sleeps
    if (pad) SDL_JoystickClose(pad);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    machine.display().Close();
    return 0;
  });
  return rate;
}

// Holds the stick of a virtual controller for two seconds and times the
// keys the game gets, from the moment it was pushed.
void RepeatTiming() {
  vq::host::SdlMachineOptions options;
  options.scale = 1;
  options.mute = true;
  vq::host::SdlMachine machine(options);
  std::vector<double> at_ms;
  machine.Run([&] {
    machine.display().Open();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    std::this_thread::sleep_for(1500ms);  // seen plugged in
    const auto pushed = std::chrono::steady_clock::now();
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    while (std::chrono::steady_clock::now() - pushed < 2s) {
      if (machine.keyboard().TakeKey())
        at_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pushed).count());
      std::this_thread::sleep_for(1ms);
    }
    SDL_JoystickSetVirtualAxis(pad, 0, 0);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    machine.display().Close();
    return 0;
  });
  if (at_ms.size() < 3) {
    std::printf("held stick: only %zu keys came\n", at_ms.size());
    return;
  }
  std::vector<double> gaps;
  for (size_t i = 2; i < at_ms.size(); ++i) gaps.push_back(at_ms[i] - at_ms[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  std::printf("held stick: first key after %.1f ms, first repeat after %.1f ms, then %zu repeats in %.0f ms\n",
              at_ms[0], at_ms[1], at_ms.size() - 2, at_ms.back() - at_ms[1]);
  std::printf("            (%.1f a second), gaps min %.1f / median %.1f / max %.1f ms\n",
              (at_ms.size() - 2) * 1000.0 / (at_ms.back() - at_ms[1]), gaps.front(), gaps[gaps.size() / 2],
              gaps.back());
}

}  // namespace

int main() {
  std::printf("waiting for a key, window open, no controller:        %6.1f wake-ups/s\n", WakeUpsPerSecond(false));
  std::printf("waiting for a key, window open, a controller idle:    %6.1f wake-ups/s\n", WakeUpsPerSecond(true));
  RepeatTiming();
}
