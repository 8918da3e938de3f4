#include "art/icon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "game/game.h"
#include "host/headless/headless_machine.h"

namespace vq {
namespace {

// Where the cut-out lies on the play field: the towers, their antennas, the
// ground, and room at either side for a plane.
constexpr int kCutLeft = 154;
constexpr int kCutTop = 60;

void DrawScene(Game& game) {
  game.platform.EnterGraphicsMode();
  SetUpPlayField(game);
  GameState& s = game.state;
  s.LeftPlane.X = 205;
  s.LeftPlane.Y = 150;
  s.RightPlane.X = 468;
  s.RightPlane.Y = 196;
  DrawPlane(game, s.LeftPlane, kLeftPlaneDirection);
  DrawPlane(game, s.RightPlane, kRightPlaneDirection);
  s.Sight = Point{214, 149};
  DrawSight(game);
}

// Whether a point lies inside the square with rounded corners; `x` and `y`
// run from 0 to 1 across the icon.
bool InsideRoundedSquare(double x, double y) {
  const double dx = std::max({kIconCornerRadius - x, x - (1 - kIconCornerRadius), 0.0});
  const double dy = std::max({kIconCornerRadius - y, y - (1 - kIconCornerRadius), 0.0});
  return dx * dx + dy * dy <= kIconCornerRadius * kIconCornerRadius;
}

}  // namespace

std::vector<uint8_t> IconCut() {
  host::HeadlessMachine machine;
  PlatformOptions options;
  options.passes_per_second = 0;
  Platform platform(machine, options);
  Game game{platform, {}};
  DrawScene(game);
  std::vector<uint8_t> cut(kIconCutWidth * kIconCutHeight);
  for (int y = 0; y < kIconCutHeight; ++y)
    for (int x = 0; x < kIconCutWidth; ++x)
      cut[y * kIconCutWidth + x] = machine.display().Pixel(kCutLeft + x, kCutTop + y);
  return cut;
}

IconImage DrawIcon(int size) {
  if (size < kSmallestIcon || size > kLargestIcon) throw std::invalid_argument("icon size out of range");
  const std::vector<uint8_t> cut = IconCut();
  // Each icon pixel is the average of a grid of samples of the cut-out, so
  // that small icons keep thin parts as fainter lines.
  const int samples = std::max(4, (kIconCutWidth + size - 1) / size);
  IconImage icon{size, std::vector<uint8_t>(size_t(size) * size * 4)};
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double u = (tx + (sx + 0.5) / samples) / size;
          const double v = (ty + (sy + 0.5) / samples) / size;
          if (!InsideRoundedSquare(u, v)) continue;
          const int cx = std::min(kIconCutWidth - 1, int(u * kIconCutWidth));
          const int cy = std::min(kIconCutHeight - 1, int(v * kIconCutHeight));
          const Rgb& c = DefaultPalette[cut[cy * kIconCutWidth + cx]];
          r += c.r, g += c.g, b += c.b, covered += 1;
        }
      }
      uint8_t* px = &icon.rgba[(size_t(ty) * size + tx) * 4];
      if (covered > 0) {
        px[0] = uint8_t(std::lround(r / covered));
        px[1] = uint8_t(std::lround(g / covered));
        px[2] = uint8_t(std::lround(b / covered));
      }
      px[3] = uint8_t(std::lround(255 * covered / (samples * samples)));
    }
  }
  return icon;
}

}  // namespace vq
