// Where the speaker's samples go. Each output pulls them, a buffer at a
// time, on a thread of its own, from the moment it is opened until it is
// destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vq::host {

// Signed 16-bit mono samples: fills `out` with the next `frames` of them.
using SampleSource = std::function<void(int16_t* out, int frames)>;
// Told, on the output's thread, when the output has gone for good (its
// sound server went away) and will ask for no more samples.
using OutputLost = std::function<void()>;

struct SoundFormat {
  int sample_rate;
  int buffer_frames;  // asked for at a time, and about as many queued ahead
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;  // once it returns, the source is never called again
};

// The way to the sound, chosen at the first opening: straight to the sound
// server, unless SDL_AUDIODRIVER names another of SDL's drivers or no
// server answers then; otherwise through SDL's audio, which this starts
// and, at its end, quits. Not thread-safe: one owner opens the outputs.
class SoundOutputs {
 public:
  enum class Way { Undecided, Server, Sdl };

  explicit SoundOutputs(SoundFormat format) : format_(format) {}
  ~SoundOutputs();
  SoundOutputs(const SoundOutputs&) = delete;
  SoundOutputs& operator=(const SoundOutputs&) = delete;

  // Null when no output can be opened now (every output opened before
  // must be destroyed by then).
  // SDL's own outputs are never lost: SDL asks on for samples from a
  // device that went away.
  std::unique_ptr<SoundOutput> Open(const SampleSource& source, const OutputLost& lost = {});

  Way way() const { return way_; }

 private:
  std::unique_ptr<SoundOutput> OpenThroughSdl(const SampleSource& source);

  const SoundFormat format_;
  Way way_ = Way::Undecided;
  bool sdl_audio_ = false;  // SDL's audio was started here
};

}  // namespace vq::host
