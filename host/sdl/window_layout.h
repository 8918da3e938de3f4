// Where the 640 x 350 picture goes in a window. The picture fills a 4:3 area,
// its pixels shown taller than wide as the original monitor showed them, and
// stays sharp: it is first enlarged by whole numbers with every pixel copied
// alike, then brought to the final size with linear filtering.
#pragma once

namespace vq::host {

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr PixelSize kPictureSize{640, 350};
inline constexpr PixelSize kBaseWindowSize{640, 480};

// The largest 4:3 area that fits the window, centred; the rest is black bars.
PixelRect PictureArea(PixelSize window);

// The size of the whole-number enlargement of the picture for an area: in
// each direction the smallest multiple of the picture that is at least as
// large as the area, so that the final linear step only ever shrinks (by
// less than half once the area is larger than the picture) and no row or
// column is lost or doubled unevenly.
PixelSize SharpIntermediateSize(PixelSize area);

// A stretch of rows (or columns) of a picture scaled from `source_length`
// to `target_length` in that direction.
struct Span {
  int first = 0;
  int count = 0;
  friend bool operator==(const Span&, const Span&) = default;
};
struct SpanCopy {
  Span source;
  Span target;
  friend bool operator==(const SpanCopy&, const SpanCopy&) = default;
};

// To show again only the source rows (or columns) first..last: the whole
// blocks at which the scaling meets whole pixels on both sides, so that
// drawing these alone filters every pixel exactly as drawing the whole
// picture would.
SpanCopy SpanAround(int source_length, int target_length, int first, int last);

// How many times the window's own letters over the picture in `area` are
// enlarged, by whole numbers so that they stay sharp: across, as many times
// as the area holds the picture's width; down, as many more as the
// picture's pixels are shown taller than wide, to the nearest.
PixelSize LetterScale(PixelRect area);

// The window's size on a usable desktop. Asked for `scale` times 640 x 480
// (0: the largest that fits), it gets the largest whole multiple up to that
// which fits; on a desktop smaller than 640 x 480, the largest 4:3 window
// that does. `reduced` tells that a scale asked for did not fit.
struct WindowFit {
  PixelSize size;
  bool reduced = false;
  friend bool operator==(const WindowFit&, const WindowFit&) = default;
};
WindowFit FitWindow(int scale, PixelSize usable_desktop);

}  // namespace vq::host
