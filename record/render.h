// A recorded game as pictures and sound on a timeline of game time: the
// game replayed on a machine in memory, whose virtual clock, as it moves on,
// hands out a frame at every sixtieth of a second (the frame buffer as it
// stands at that moment) and the speaker's samples up to that moment, made
// by the same square wave as the window's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/host.h"
#include "host/pc/pc_palette.h"
#include "record/replay.h"

namespace vq::record {

inline constexpr int kFramesPerSecond = 60;
inline constexpr int kRenderSampleRate = 48000;
inline constexpr int kSamplesPerFrame = kRenderSampleRate / kFramesPerSecond;

// Where the frames and samples go, in the order of game time.
class RenderSink {
 public:
  virtual ~RenderSink() = default;
  // The next frame: the frame buffer, one colour index a pixel, row by row.
  virtual void Frame(std::span<const uint8_t> pixels) = 0;
  // The next samples: signed 16-bit mono at kRenderSampleRate.
  virtual void Samples(std::span<const int16_t> samples) = 0;
  // Once it says no, the game is ended as a closed window ends it.
  virtual bool Healthy() const = 0;
};

struct RenderedGame {
  ReplayOutcome outcome;
  host::Time time{};     // of the game, on the virtual clock, when it ended
  uint64_t frames = 0;   // frame k shows the moment k / 60 s; the last, the end
  uint64_t samples = 0;  // as many as the frames last
};

// Replays `recording` with the picture file from `files`, at the pace it
// is replayed at in the window without --speed, and gives every frame and
// sample to `sink`: frames for the moments 0, 1/60 s, ... up to the end,
// the last one showing the picture the game ended on.
RenderedGame RenderGame(const Recording& recording, host::FileSystem& files, RenderSink& sink);

// How much each pixel is enlarged: whole numbers across and down.
struct Enlargement {
  int across = 2;
  int down = 3;
  int width() const { return host::kScreenWidth * across; }
  int height() const { return host::kScreenHeight * down; }
  // The shape of a stored pixel that shows the picture at 4:3, reduced.
  int aspect_x() const;
  int aspect_y() const;
};
inline constexpr int kLargestEnlargement = 8;

// A frame buffer enlarged into 8-bit red, green and blue by nearest
// neighbour, in the palette's colours: `out` holds width * height * 3 bytes.
void EnlargeFrame(std::span<const uint8_t> pixels, const Enlargement& by, std::span<uint8_t> out);

// The 44 bytes that begin a WAV file of `samples` 16-bit mono samples at
// kRenderSampleRate.
std::string WavHeader(uint64_t samples);

}  // namespace vq::record
