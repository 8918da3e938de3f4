#include "host/sdl/window_layout.h"

#include <gtest/gtest.h>

namespace vq::host {
namespace {

TEST(WindowLayout, ThePictureFillsACentred4To3AreaWithBlackBars) {
  const struct {
    PixelSize window;
    PixelRect area;
  } cases[] = {
      {{640, 480}, {0, 0, 640, 480}},
      {{1280, 960}, {0, 0, 1280, 960}},
      {{1920, 1080}, {240, 0, 1440, 1080}},  // wide screen: bars left and right
      {{640, 700}, {0, 110, 640, 480}},      // taller window: bars above and below
      {{1001, 751}, {0, 0, 1001, 751}},      // 1001 * 3 / 4 is 750.75
      {{1003, 600}, {101, 0, 800, 600}},     // an odd bar splits with the spare pixel right
      {{641, 480}, {0, 0, 640, 480}},
      {{1, 1}, {0, 0, 1, 1}},
      {{0, 0}, {0, 0, 1, 1}},  // a window of nothing still gets a pixel
  };
  for (const auto& c : cases) {
    const PixelRect got = PictureArea(c.window);
    EXPECT_EQ(got, c.area) << c.window.width << " x " << c.window.height << " gives " << got.x << "," << got.y
                           << " " << got.width << " x " << got.height;
  }
}

// The picture is enlarged by whole numbers to at least the area, so the
// final linear step shrinks it by less than half: every row and column of the
// picture shows, none doubled more than another.
TEST(WindowLayout, TheWholeNumberEnlargementCoversTheArea) {
  const struct {
    PixelSize area;
    PixelSize enlarged;
  } cases[] = {
      {{640, 480}, {640, 700}},    // 1x: rows twice, then to 480
      {{1280, 960}, {1280, 1050}}, // 2x
      {{1440, 1080}, {1920, 1400}},
      {{1001, 751}, {1280, 1050}},
      {{320, 240}, {640, 350}},    // smaller than the picture: no enlargement
      {{640, 350}, {640, 350}},
  };
  for (const auto& c : cases) {
    const PixelSize got = SharpIntermediateSize(c.area);
    EXPECT_EQ(got, c.enlarged) << c.area.width << " x " << c.area.height;
    EXPECT_EQ(got.width % kPictureSize.width, 0);
    EXPECT_EQ(got.height % kPictureSize.height, 0);
    if (c.area.width > kPictureSize.width) {
      EXPECT_LT(got.width, 2 * c.area.width);
    }
    if (c.area.height > kPictureSize.height) {
      EXPECT_LT(got.height, 2 * c.area.height);
    }
  }
}

// Redrawing part of the picture goes by whole blocks at which the scaling
// meets whole rows on both sides: 700 rows shown as 480 meet every 35 and 24.
TEST(WindowLayout, APartialRedrawCoversWholeBlocksAroundTheChangedRows) {
  const struct {
    int source_length, target_length, first, last;
    SpanCopy span;
  } cases[] = {
      {700, 480, 0, 0, {{0, 35}, {0, 24}}},
      {700, 480, 34, 35, {{0, 70}, {0, 48}}},
      {700, 480, 100, 120, {{70, 70}, {48, 48}}},
      {700, 480, 699, 699, {{665, 35}, {456, 24}}},
      {1050, 960, 500, 509, {{490, 35}, {448, 32}}},
      {1280, 1280, 7, 9, {{7, 3}, {7, 3}}},      // no scaling: just these
      {1050, 751, 10, 10, {{0, 1050}, {0, 751}}},  // no common rows: all of it
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpanAround(c.source_length, c.target_length, c.first, c.last), c.span)
        << c.source_length << " to " << c.target_length << ", rows " << c.first << ".." << c.last;
}

// The window always fits the usable desktop: the default is the largest
// whole multiple of 640 x 480 that fits, even below 640 x 480; a scale asked
// for that cannot fit is brought down to what does, and says so.
TEST(WindowLayout, TheWindowIsTheLargestThatFitsTheDesktop) {
  const struct {
    int scale;
    PixelSize desktop;
    WindowFit fit;
  } cases[] = {
      {0, {1920, 1050}, {{1280, 960}, false}},  // 3 x 480 = 1440 rows would not fit
      {0, {2560, 1400}, {{1280, 960}, false}},
      {0, {2560, 1440}, {{1920, 1440}, false}},
      {0, {3840, 2100}, {{2560, 1920}, false}},
      {0, {1280, 960}, {{1280, 960}, false}},
      {0, {1279, 960}, {{640, 480}, false}},
      {0, {1024, 768}, {{640, 480}, false}},
      {0, {800, 400}, {{532, 399}, false}},   // below 640 x 480: the largest 4:3 that fits
      {0, {320, 200}, {{264, 198}, false}},
      {0, {300, 1000}, {{300, 225}, false}},  // narrow and tall: the width decides
      {0, {2, 2}, {{4, 3}, false}},           // never nothing
      {1, {1920, 1080}, {{640, 480}, false}},
      {2, {1920, 1080}, {{1280, 960}, false}},
      {3, {1920, 1080}, {{1280, 960}, true}},  // 1440 rows do not fit 1080
      {16, {3840, 2160}, {{2560, 1920}, true}},
      {1, {320, 200}, {{264, 198}, true}},
  };
  for (const auto& c : cases) {
    const WindowFit got = FitWindow(c.scale, c.desktop);
    EXPECT_EQ(got, c.fit) << "scale " << c.scale << " on " << c.desktop.width << " x " << c.desktop.height
                          << " gives " << got.size.width << " x " << got.size.height << (got.reduced ? ", reduced" : "");
  }
}

}  // namespace
}  // namespace vq::host
