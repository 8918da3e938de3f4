// Samples straight to the sound server, a queue of one buffer ahead. The
// server asks for nearly a buffer at a time and the connection's own thread
// makes them in place, so a buffer costs about one wake-up (SDL's way to the
// same server has it ask in quarters of a buffer, and hand back its copy of
// each in a message of its own: a wake-up each).
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

#include "host/sdl/sound_output.h"

namespace vq::host {

class PulseOutput : public SoundOutput {
 public:
  // How long the server has to answer before it is taken for absent.
  static constexpr pa_usec_t kAnswerTime = 2 * PA_USEC_PER_SEC;

  // Null when no server answers, or it refuses the stream. `lost` is told
  // once if the server goes away later.
  static std::unique_ptr<PulseOutput> Open(SoundFormat format, SampleSource source, OutputLost lost = {});
  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

 private:
  PulseOutput(SampleSource source, OutputLost lost) : source_(std::move(source)), lost_(std::move(lost)) {}
  bool Connect(SoundFormat format);
  bool ConnectStream(SoundFormat format);
  // Waits, the loop locked, until `settled` or the answer time is up.
  template <typename Settled>
  bool WaitUntil(Settled settled);

  static void Signal(pa_context*, void* self);
  static void SignalStream(pa_stream*, void* self);
  void TellIfLost(bool gone);
  static void GiveUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
  static void Request(pa_stream* stream, size_t bytes, void* self);

  const SampleSource source_;
  const OutputLost lost_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* give_up_ = nullptr;
  bool gave_up_ = false;  // under the loop's lock
  bool ready_ = false;    // the stream played: a failure now is a loss
  bool told_lost_ = false;
};

}  // namespace vq::host
