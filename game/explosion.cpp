// The burst where a plane is shot down or strikes a tower: a disc that
// flashes red, then yellow, then is wiped black, pulse after pulse.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kRed = 4;
constexpr int kYellow = 14;
constexpr int kBlack = 0;
constexpr double kBeepTicks = 0.9;

void PaintDisc(Platform& p, Wide cx, Wide cy, Wide radius, int colour) {
  p.DrawCircle(cx, cy, radius, colour);
  p.FloodFill(cx, cy, colour, colour);
}

}  // namespace

void ExplosionEffect(Game& game, Wide cx, Wide cy, int pulses, Wide spread) {
  Platform& p = game.platform;
  for (int pulse = 0; pulse < pulses; ++pulse) {
    const Real radius = p.NextRandom() * spread;
    PaintDisc(p, cx, cy, radius, kRed);
    // Larger bursts sound higher: 900 to 940 Hz.
    const int16_t pitch = p.RoundToInteger(radius + 900);
    p.PlayTone(pitch, kBeepTicks);
    PaintDisc(p, cx, cy, radius + 2, kYellow);
    p.PlayTone(pitch, kBeepTicks);
    PaintDisc(p, cx, cy, radius + 3, kBlack);
  }
}

}  // namespace vq
