#include "host/sdl/pulse_output.h"

#include <algorithm>

namespace vq::host {
namespace {

constexpr size_t kFrameBytes = sizeof(int16_t);  // mono
constexpr int kLeastRequestFrames = 32;
constexpr char kClientName[] = "VORANTHEL QUODA";  // as the sound server's mixer lists the game

class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

bool Settled(pa_context_state_t state) {
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool Settled(pa_stream_state_t state) { return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state); }

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::Open(SoundFormat format, SampleSource source, OutputLost lost) {
  std::unique_ptr<PulseOutput> output(new PulseOutput(std::move(source), std::move(lost)));
  if (!output->Connect(format)) return nullptr;
  return output;
}

// The loop's thread is stopped first, so that no request is served while
// the stream and the connection go, and their ends tell nothing.
PulseOutput::~PulseOutput() {
  if (!loop_) return;
  pa_threaded_mainloop_stop(loop_);
  if (context_) pa_context_set_state_callback(context_, nullptr, nullptr);
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (give_up_) pa_threaded_mainloop_get_api(loop_)->time_free(give_up_);
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_free(loop_);
}

bool PulseOutput::Connect(SoundFormat format) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  pa_threaded_mainloop_set_name(loop_, "vq-sound");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
  if (!context_ || pa_threaded_mainloop_start(loop_) < 0) return false;
  LoopLock lock(loop_);
  pa_context_set_state_callback(context_, &PulseOutput::Signal, this);
  // A server that is not running is not started for the game.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  give_up_ = pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerTime, &PulseOutput::GiveUp, this);
  if (!WaitUntil([&] { return Settled(pa_context_get_state(context_)); })) return false;
  return pa_context_get_state(context_) == PA_CONTEXT_READY && ConnectStream(format);
}

// The queue ahead is a buffer long, and the server may ask for as little as
// kLeastRequestFrames. Left to set its own pace, it keeps its output ahead
// by what the queue leaves beyond two such requests, nearly a buffer, takes
// the stream's samples about once in that time and asks for as many as it
// took: one request, one wake-up of the loop's thread. (Asked to fit its
// output to the queue instead, it takes samples every half millisecond and
// asks in quarters of the queue, and each request and each return of its
// copy of the samples is a wake-up.)
bool PulseOutput::ConnectStream(SoundFormat format) {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(format.sample_rate), 1};
  stream_ = pa_stream_new(context_, "speaker", &spec, nullptr);
  if (!stream_) return false;
  pa_stream_set_state_callback(stream_, &PulseOutput::SignalStream, this);
  pa_stream_set_write_callback(stream_, &PulseOutput::Request, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.tlength = static_cast<uint32_t>(format.buffer_frames * kFrameBytes);
  attributes.prebuf = static_cast<uint32_t>(-1);
  attributes.minreq = static_cast<uint32_t>(kLeastRequestFrames * kFrameBytes);
  attributes.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
    return false;
  if (!WaitUntil([&] { return Settled(pa_stream_get_state(stream_)); })) return false;
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
  pa_threaded_mainloop_get_api(loop_)->time_free(give_up_);
  give_up_ = nullptr;
  ready_ = true;
  return true;
}

template <typename Settled>
bool PulseOutput::WaitUntil(Settled settled) {
  while (!settled() && !gave_up_) pa_threaded_mainloop_wait(loop_);
  return !gave_up_;
}

void PulseOutput::Signal(pa_context* context, void* self) {
  auto& output = *static_cast<PulseOutput*>(self);
  pa_threaded_mainloop_signal(output.loop_, 0);
  output.TellIfLost(!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)));
}

void PulseOutput::SignalStream(pa_stream* stream, void* self) {
  auto& output = *static_cast<PulseOutput*>(self);
  pa_threaded_mainloop_signal(output.loop_, 0);
  output.TellIfLost(!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
}

// On the loop's thread, once the stream has played.
void PulseOutput::TellIfLost(bool gone) {
  if (!gone || !ready_ || told_lost_) return;
  told_lost_ = true;
  if (lost_) lost_();
}

void PulseOutput::GiveUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto& output = *static_cast<PulseOutput*>(self);
  output.gave_up_ = true;
  pa_threaded_mainloop_signal(output.loop_, 0);
}

// On the loop's thread: the samples are made straight into the server's
// memory.
void PulseOutput::Request(pa_stream* stream, size_t bytes, void* self) {
  const SampleSource& source = static_cast<PulseOutput*>(self)->source_;
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) return;
    size = std::min(size, bytes) / kFrameBytes * kFrameBytes;
    if (size == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    source(static_cast<int16_t*>(data), static_cast<int>(size / kFrameBytes));
    if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= size;
  }
}

}  // namespace vq::host
