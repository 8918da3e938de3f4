#include "host/sdl/sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

#include "host/sdl/pulse_output.h"

namespace vq::host {
namespace {

// SDL_AUDIODRIVER chooses among SDL's drivers; its own name for the sound
// server leaves the way straight to it open.
bool ServerWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return !driver || !*driver || std::string_view(driver) == "pulseaudio";
}

extern "C" void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA reports on standard error in a dozen lines of
// its own; the game says it in one. Only an ALSA that SDL has loaded is
// touched.
void QuietenAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaReport);
  dlclose(alsa);
}

// An SDL audio device, playing from the moment it is opened.
class SdlOutput : public SoundOutput {
 public:
  static std::unique_ptr<SdlOutput> Open(SoundFormat format, SampleSource source) {
    std::unique_ptr<SdlOutput> output(new SdlOutput(std::move(source)));
    SDL_AudioSpec want{};
    want.freq = format.sample_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = static_cast<Uint16>(format.buffer_frames);
    want.callback = &SdlOutput::Fill;
    want.userdata = output.get();
    SDL_AudioSpec have{};
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->device_ == 0) return nullptr;
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
  }
  ~SdlOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  }

 private:
  explicit SdlOutput(SampleSource source) : source_(std::move(source)) {}
  static void Fill(void* self, Uint8* stream, int bytes) {
    static_cast<SdlOutput*>(self)->source_(reinterpret_cast<int16_t*>(stream), bytes / 2);
  }

  const SampleSource source_;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

SoundOutputs::~SoundOutputs() {
  if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<SoundOutput> SoundOutputs::Open(const SampleSource& source, const OutputLost& lost) {
  if (way_ == Way::Undecided) {
    if (ServerWanted())
      if (auto output = PulseOutput::Open(format_, source, lost)) {
        way_ = Way::Server;
        return output;
      }
    way_ = Way::Sdl;
  }
  if (way_ == Way::Server) return PulseOutput::Open(format_, source, lost);
  return OpenThroughSdl(source);
}

std::unique_ptr<SoundOutput> SoundOutputs::OpenThroughSdl(const SampleSource& source) {
  if (!sdl_audio_) {
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    sdl_audio_ = true;
  }
  return SdlOutput::Open(format_, source);
}

}  // namespace vq::host
