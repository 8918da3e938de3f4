#include "record/render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/headless/headless_machine.h"
#include "host/pc/tone_renderer.h"

namespace vq::record {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The sample that game time `t` falls on, to the nearest.
int64_t SampleAt(host::Time t) {
  return (t.count() * kRenderSampleRate + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
}

// How many frames have their moment before `t`.
int64_t FramesBefore(host::Time t) {
  return (t.count() * kFramesPerSecond + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
}

// Game time as the clock moves on: the frames whose moments it passes show
// the frame buffer as it stood, and the speaker's samples are made up to
// where it stands. The last frame passed is held back, so that the one
// nearest the end can show the picture the game ends on.
class Timeline {
 public:
  Timeline(const host::HeadlessDisplay& display, RenderSink& sink) : display_(display), sink_(sink) {}

  void MoveTo(host::Time to) {
    MakeSamplesUntil(SampleAt(to));
    const int64_t passed = FramesBefore(to);
    if (passed <= next_frame_) return;
    SendHeld();
    for (; next_frame_ < passed - 1; ++next_frame_) sink_.Frame(display_.pixels());
    held_ = display_.pixels();
    holding_ = true;
    ++next_frame_;
  }

  void Schedule(const host::ToneSegment& tone) {
    // A tone after a silence starts afresh on its own sample; one that
    // follows another keeps to that one's tick grid.
    if (!tones_.sounding()) MakeSamplesUntil(SampleAt(tone.start));
    tones_.Schedule(tone);
  }
  void Silence() { tones_.Silence(); }

  // The game has ended at `end`: the frames up to that moment, the last
  // showing the end, and the samples that last as long.
  void Finish(host::Time end, RenderedGame& game) {
    const int64_t last = end.count() * kFramesPerSecond / kNanosecondsPerSecond;
    if (holding_ && next_frame_ - 1 == last) {
      holding_ = false;
    } else {
      SendHeld();
      for (; next_frame_ < last; ++next_frame_) sink_.Frame(display_.pixels());
      ++next_frame_;
    }
    sink_.Frame(display_.pixels());
    MakeSamplesUntil(next_frame_ * kSamplesPerFrame);
    game.time = end;
    game.frames = static_cast<uint64_t>(next_frame_);
    game.samples = static_cast<uint64_t>(tones_.cursor());
  }

 private:
  void SendHeld() {
    if (holding_) sink_.Frame(held_);
    holding_ = false;
  }

  void MakeSamplesUntil(int64_t sample) {
    while (tones_.cursor() < sample) {
      const int count = static_cast<int>(std::min<int64_t>(samples_.size(), sample - tones_.cursor()));
      tones_.Render(samples_.data(), count);
      sink_.Samples(std::span(samples_.data(), count));
    }
  }

  const host::HeadlessDisplay& display_;
  RenderSink& sink_;
  host::ToneRenderer tones_{kRenderSampleRate};
  std::array<int16_t, 4096> samples_{};
  int64_t next_frame_ = 0;  // the first frame not yet passed
  bool holding_ = false;    // frame next_frame_ - 1 waits in held_
  std::array<uint8_t, host::kPixelCount> held_{};
};

class TimelineClock : public host::Clock {
 public:
  explicit TimelineClock(Timeline& timeline) : timeline_(timeline) {}
  host::Time Now() override { return now_; }
  void SleepUntil(host::Time t) override {
    if (t <= now_) return;
    timeline_.MoveTo(t);
    now_ = t;
  }

 private:
  Timeline& timeline_;
  host::Time now_{};
};

class TimelineSpeaker : public host::Speaker {
 public:
  explicit TimelineSpeaker(Timeline& timeline) : timeline_(timeline) {}
  void Schedule(const host::ToneSegment& tone) override { timeline_.Schedule(tone); }
  void Silence() override { timeline_.Silence(); }

 private:
  Timeline& timeline_;
};

// The machine in memory whose clock and speaker run the timeline.
class RenderMachine : public host::Machine {
 public:
  RenderMachine(host::FileSystem& files, RenderSink& sink)
      : files_(files), sink_(sink), timeline_(display_, sink), clock_(timeline_), keyboard_(clock_),
        speaker_(timeline_) {}
  host::Clock& clock() override { return clock_; }
  host::Display& display() override { return display_; }
  host::Keyboard& keyboard() override { return keyboard_; }
  host::Speaker& speaker() override { return speaker_; }
  host::FileSystem& files() override { return files_; }
  host::Console& console() override { return console_; }
  bool EndRequested() const override { return !sink_.Healthy(); }
  Timeline& timeline() { return timeline_; }

 private:
  host::FileSystem& files_;
  RenderSink& sink_;
  host::HeadlessDisplay display_;
  Timeline timeline_;
  TimelineClock clock_;
  host::ScriptedKeyboard keyboard_;
  TimelineSpeaker speaker_;
  host::CapturedConsole console_;
};

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

}  // namespace

RenderedGame RenderGame(const Recording& recording, host::FileSystem& files, RenderSink& sink) {
  RenderMachine machine(files, sink);
  PlatformOptions options;
  options.passes_per_second = LivePace(recording, PlatformOptions{}, false);
  RenderedGame game;
  game.outcome = ReplayGame(recording, machine, options, nullptr, false);
  machine.timeline().Finish(machine.clock().Now(), game);
  return game;
}

// A stored pixel x wide and y high shows width * x by height * y at 4:3.
int Enlargement::aspect_x() const {
  const int x = 4 * height(), y = 3 * width();
  return x / std::gcd(x, y);
}

int Enlargement::aspect_y() const {
  const int x = 4 * height(), y = 3 * width();
  return y / std::gcd(x, y);
}

void EnlargeFrame(std::span<const uint8_t> pixels, const Enlargement& by, std::span<uint8_t> out) {
  const size_t row_bytes = static_cast<size_t>(by.width()) * 3;
  uint8_t* row = out.data();
  for (int y = 0; y < host::kScreenHeight; ++y) {
    uint8_t* p = row;
    for (int x = 0; x < host::kScreenWidth; ++x) {
      const host::Rgb colour = host::DefaultPalette[pixels[y * host::kScreenWidth + x] & 0x0f];
      for (int i = 0; i < by.across; ++i) {
        *p++ = colour.r;
        *p++ = colour.g;
        *p++ = colour.b;
      }
    }
    for (int i = 1; i < by.down; ++i) std::memcpy(row + i * row_bytes, row, row_bytes);
    row += by.down * row_bytes;
  }
}

std::string WavHeader(uint64_t samples) {
  constexpr uint32_t kBytesPerSample = 2;
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(samples * kBytesPerSample, 0xffffffffu - 36));
  std::string header = "RIFF";
  PutLittleEndian(header, 36 + data, 4);
  header += "WAVEfmt ";
  PutLittleEndian(header, 16, 4);  // the format's length
  PutLittleEndian(header, 1, 2);   // PCM
  PutLittleEndian(header, 1, 2);   // one channel
  PutLittleEndian(header, kRenderSampleRate, 4);
  PutLittleEndian(header, kRenderSampleRate * kBytesPerSample, 4);
  PutLittleEndian(header, kBytesPerSample, 2);  // a frame of samples
  PutLittleEndian(header, 16, 2);               // bits a sample
  header += "data";
  PutLittleEndian(header, data, 4);
  return header;
}

}  // namespace vq::record
