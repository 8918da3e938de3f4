// How long the first tone after a silence waits for the sound output, which
// the speaker closes once it has been quiet: from the tone's Schedule to the
// first samples the reopened output takes, the way the game takes here
// (straight to the sound server, or SDL's driver; SDL_AUDIODRIVER chooses
// another of SDL's). Prints the figures of each reopening.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/sdl_speaker.h"

int main() {
  using namespace std::chrono_literals;
  vq::host::SdlSpeaker speaker(false, vq::host::kFullVolume, 50ms);
  if (!speaker.Start()) {
    std::printf("bench_speaker_reopen: no sound output: nothing measured\n");
    return 0;
  }
  const std::string way = speaker.way() == vq::host::SoundOutputs::Way::Server
                              ? "straight to the sound server"
                              : std::string("SDL's audio driver ") + SDL_GetCurrentAudioDriver();
  std::vector<double> delays;
  for (int i = 0; i < 10; ++i) {
    const long before = speaker.openings();
    while (speaker.DeviceOpen()) std::this_thread::sleep_for(5ms);  // closed after the quiet
    std::this_thread::sleep_for(200ms);
    speaker.Schedule(vq::host::ToneSegment{std::chrono::seconds(10 + i), 30, 1193});
    while (speaker.openings() == before) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(300ms);  // the tone plays out
    delays.push_back(std::chrono::duration<double, std::milli>(speaker.last_opening_delay()).count());
  }
  std::sort(delays.begin(), delays.end());
  std::printf("%s: first tone after a silence waits for the output %.1f ms (median), %.1f to %.1f ms\n",
              way.c_str(), delays[delays.size() / 2], delays.front(), delays.back());
  return 0;
}
