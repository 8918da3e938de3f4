// How long the first tone after a silence waits for the audio device, which
// the speaker closes once it has been quiet: from the tone's Schedule to the
// first samples the reopened device takes, on the audio driver SDL picks here
// (SDL_AUDIODRIVER chooses another). Prints the figures of each reopening.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/sdl/sdl_speaker.h"

int main() {
  using namespace std::chrono_literals;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::printf("bench_speaker_reopen: no audio driver (%s): nothing measured\n", SDL_GetError());
    return 0;
  }
  vq::host::SdlSpeaker speaker(false, vq::host::kFullVolume, 50ms);
  if (!speaker.Start()) {
    std::printf("bench_speaker_reopen: no audio device on %s: nothing measured\n", SDL_GetCurrentAudioDriver());
    return 0;
  }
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
  std::printf("audio driver %s: first tone after a silence waits for the device %.1f ms (median), %.1f to %.1f ms\n",
              SDL_GetCurrentAudioDriver(), delays[delays.size() / 2], delays.front(), delays.back());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}
