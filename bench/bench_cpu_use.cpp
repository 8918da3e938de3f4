// How much of one core the whole game uses on the real machine, and how
// often its threads wake, while it idles on the title screen, while it plays
// at its default pace with no key pressed, and while a tower the planes
// reached falls, with tones the whole time. Runs the real game with the title
// picture from data/ for about 45 seconds and prints the three figures.
// SDL's dummy drivers unless SDL_VIDEODRIVER and SDL_AUDIODRIVER say
// otherwise: SDL_AUDIODRIVER=pulseaudio sends the tones straight to the sound
// server, as the game does when it is not set. Run it with standard input from a
// terminal or /dev/null (a redirected input would be read as the keys).
//
// `--fullscreen` starts the window in full screen, `--scale N` gives its
// size: for the cost of full screen on a large display, run it on an X
// server of that size with a window manager, e.g.
//   Xvfb :7 -screen 0 3840x2160x24 & DISPLAY=:7 openbox &
//   DISPLAY=:7 SDL_VIDEODRIVER=x11 bench_cpu_use --fullscreen
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "host/pc/pc_keys.h"
#include "host/sdl/sdl_machine.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace {

using namespace std::chrono_literals;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The ids of the process's threads now.
std::vector<std::string> ThreadIds() {
  std::vector<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ids;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
  closedir(dir);
  return ids;
}

// Each thread's CPU time so far, in clock ticks, by thread id and name.
std::map<std::string, long> ThreadTicks() {
  std::map<std::string, long> ticks;
  for (const std::string& id : ThreadIds()) {
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string name = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    ticks[id + " " + name] = utime + stime;
  }
  return ticks;
}

// Each thread's context switches so far, by thread id: each is a wake-up.
std::map<std::string, long> ContextSwitches() {
  std::map<std::string, long> switches;
  for (const std::string& id : ThreadIds()) {
    std::ifstream status("/proc/self/task/" + id + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        switches[id] += std::stol(line.substr(line.find(':') + 1));
  }
  return switches;
}

// The wake-ups since `before` of the threads that lived through them all, or
// began meanwhile.
long WakeUpsSince(const std::map<std::string, long>& before) {
  long total = 0;
  for (const auto& [thread, switches] : ContextSwitches()) {
    const auto was = before.find(thread);
    total += switches - (was == before.end() ? 0 : was->second);
  }
  return total;
}

// The share of one core used over `span`, for the whole process and for each
// thread that used any, and the wake-ups a second.
double CpuShareOver(std::chrono::seconds span, const char* what) {
  const double cpu_before = ProcessCpuSeconds();
  const auto threads_before = ThreadTicks();
  const auto switches_before = ContextSwitches();
  const auto wall_before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
  const double share = (ProcessCpuSeconds() - cpu_before) / wall.count() * 100;
  const double wakeups = static_cast<double>(WakeUpsSince(switches_before)) / wall.count();
  std::printf("%s: %.2f %% of one core, %.0f wake-ups a second\n", what, share, wakeups);
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& [thread, ticks] : ThreadTicks()) {
    const auto before = threads_before.find(thread);
    const long used = ticks - (before == threads_before.end() ? 0 : before->second);
    if (used > 0) std::printf("    thread %-24s %5.2f %%\n", thread.c_str(), used * tick / wall.count() * 100);
  }
  return share;
}

// S, as the window's key queue takes it: on a display whose events come
// from the X server an event pushed into SDL's queue would wait there.
void PressS(vq::host::SdlMachine& machine) {
  if (const auto s = vq::host::TranslatePcKey(vq::host::KeyPlace::S, 's', {}))
    machine.AddKey(*s);
}

}  // namespace

int main(int argc, char** argv) {
  vq::host::SdlMachineOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--fullscreen") {
      options.fullscreen = true;
    } else if (argument == "--scale" && i + 1 < argc) {
      options.scale = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_cpu_use [--fullscreen] [--scale N]\n");
      return 2;
    }
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(VQ_SOURCE_DIR "/data") != 0) {
    std::perror(VQ_SOURCE_DIR "/data");
    return 1;
  }
  vq::host::SdlMachine machine{options};
  vq::Platform platform(machine);
  double title = 0, play = 0, falling = 0;
  bool full_screen = false, tones_throughout = false;
  auto& speaker = static_cast<vq::host::SdlSpeaker&>(machine.speaker());
  std::thread meter([&] {
    std::this_thread::sleep_for(1s);
    title = CpuShareOver(10s, "title screen, idle");
    PressS(machine);
    std::this_thread::sleep_for(1s);
    play = CpuShareOver(10s, "play at the default pace");  // the planes are still far from their towers
    std::this_thread::sleep_for(8s);  // a plane reaches a tower some 14 s into the game
    const bool sounding_before = speaker.DeviceOpen();
    falling = CpuShareOver(10s, "play while a tower falls");
    tones_throughout = sounding_before && speaker.DeviceOpen();
    full_screen = machine.IsFullScreen();
    machine.RequestEnd();
  });
  const int status = machine.Run([&] { return vq::RunUntilEnd(platform, [&] { vq::RunGame(platform); }); });
  meter.join();
  std::printf("video %s, audio %s%s, %s: title %.2f %%, play %.2f %%, a tower falling %.2f %%%s\n",
              std::getenv("SDL_VIDEODRIVER"), std::getenv("SDL_AUDIODRIVER"),
              speaker.way() == vq::host::SoundOutputs::Way::Server ? " (straight to the sound server)" : "",
              full_screen ? "full screen" : "windowed", title, play, falling,
              tones_throughout ? "" : " (the sound was not open all through it)");
  return status;
}
