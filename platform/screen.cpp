/*
 * Opens and closes the display's graphics mode and paints boxes and circles into its frame buffer.
 * EnterGraphicsMode has to come first: until then DrawCircle fails and ClearScreen does nothing.
 * Each painting method holds a Canvas just while it works, and the Canvas destructor unlocks the
 * pixels and hands the changed rows to the display. Canvas checks no bounds, so coordinates are
 * clipped here before anything is written.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/errors.h"

namespace vq {

Colour ConvertColour(int colour) {
  if (colour == -1) return ForegroundColour;
  const int low = colour & 0xFF;
  return static_cast<Colour>(std::min(low, 15));
}

void Screen::EnterGraphicsMode() {
  if (graphics_active_) return;
  if (!display_.Open()) FatalError(ErrorCode::IllegalFunctionCall);
  graphics_active_ = true;
  Canvas canvas(display_);
  canvas.FillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, 0);
  // FillBox marks just the rows where a pixel changed, so a buffer that already held zeros would
  // leave nothing marked.
  canvas.MarkRowsChanged(0, kScreenHeight - 1);  // a fresh mode is shown afresh
}

void Screen::ClearScreen() {
  if (!graphics_active_) return;  // no picture yet: only the cursor goes home
  Canvas(display_).FillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, 0);
}

void Screen::RestoreDisplay() {
  if (graphics_active_) display_.Close();
  graphics_active_ = false;
}

void Screen::FillWholeBox(int ax, int ay, int bx, int by, int colour) {
  const Colour c = ConvertColour(colour);
  int left = std::min(ax, bx), right = std::max(ax, bx);
  int top = std::min(ay, by), bottom = std::max(ay, by);
  // This test must precede the clamping. A box from column 700 to 800 would clamp to left 700,
  // right 639, and its negative width would become a huge unsigned run length.
  if (right < 0 || left > kScreenWidth - 1 || bottom < 0 || top > kScreenHeight - 1) return;
  left = std::max(left, 0);
  right = std::min(right, kScreenWidth - 1);
  top = std::max(top, 0);
  bottom = std::min(bottom, kScreenHeight - 1);
  Canvas(display_).FillBox(left, top, right, bottom, c);
}

namespace {

// A vertical offset scaled by 187/256, to the nearest pixel with halves up,
// so that the circle looks round on the 4:3 screen.
int ScaleVertical(int v) { return static_cast<int>((static_cast<int64_t>(v) * 47872 + 32768) >> 16); }

void PlotOnScreen(Canvas& canvas, int x, int y, Colour c) {
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) canvas.Set(x, y, c);
}

}  // namespace

void Screen::DrawCircle(const Wide& cx, const Wide& cy, const Wide& radius, int colour) {
  RequireGraphicsMode();
  const int x0 = ConvertCoordinate(cx), y0 = ConvertCoordinate(cy);
  if (colour < -1) FatalError(ErrorCode::IllegalFunctionCall);
  // Tested before rounding, because -0.3 would round to 0 and pass; a radius of negative zero is
  // refused too.
  if (SignBit(radius.value())) FatalError(ErrorCode::IllegalFunctionCall);
  const int r = ConvertCoordinate(radius);
  const Colour c = ConvertColour(colour);

  Canvas canvas(display_);
  // The midpoint rule over one octant, mirrored eight ways.
  int x = 0, y = r, d = 1 - r;
  // For r = 3, d starts at -2 and the offsets visited are (0, 3), (1, 3) and (2, 2), where x meets
  // y.
  for (;;) {
    const int sx = ScaleVertical(x), sy = ScaleVertical(y);
    PlotOnScreen(canvas, x0 + y, y0 - sx, c);
    PlotOnScreen(canvas, x0 - x, y0 - sy, c);
    PlotOnScreen(canvas, x0 - y, y0 + sx, c);
    PlotOnScreen(canvas, x0 + x, y0 + sy, c);
    PlotOnScreen(canvas, x0 + x, y0 - sy, c);
    PlotOnScreen(canvas, x0 - y, y0 - sx, c);
    PlotOnScreen(canvas, x0 - x, y0 + sy, c);
    PlotOnScreen(canvas, x0 + y, y0 + sx, c);
    if (x >= y) break;
    if (d >= 0) {
      d += 2 - 2 * y;
      --y;
    }
    d += 2 * x + 3;
    ++x;
  }
}

}  // namespace vq
