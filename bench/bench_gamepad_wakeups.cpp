// How often the machine's threads wake while the game waits for a key with
// a window open: with no controller, and with a controller plugged in and
// left alone (SDL's virtual one). Prints wake-ups per second for each. Run it
// on a real display (Xvfb will do): SDL's dummy display has no event wait.
#include <dirent.h>

#include <chrono>
#include <cstdio>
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

}  // namespace

int main() {
  std::printf("waiting for a key, window open, no controller:        %6.1f wake-ups/s\n", WakeUpsPerSecond(false));
  std::printf("waiting for a key, window open, a controller idle:    %6.1f wake-ups/s\n", WakeUpsPerSecond(true));
}
