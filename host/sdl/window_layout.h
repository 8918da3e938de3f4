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

// Rows of a picture scaled from `source_height` rows to `target_height`.
struct RowSpan {
  int first = 0;
  int count = 0;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
struct BandCopy {
  RowSpan source;
  RowSpan target;
  friend bool operator==(const BandCopy&, const BandCopy&) = default;
};

// To show again only the source rows first..last: the whole blocks of rows
// at which the scaling meets whole rows on both sides, so that drawing the
// band alone filters every pixel exactly as drawing the whole picture would.
BandCopy BandAround(int source_height, int target_height, int first, int last);

// The largest whole multiple of 640 x 480 that fits the usable desktop, at
// least 1.
int DefaultWindowScale(PixelSize usable_desktop);
PixelSize WindowSizeForScale(int scale);

}  // namespace vq::host
