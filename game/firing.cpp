// The space bar's shot: flak at the sight, the hit test, the score.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kFlashes = 5;
constexpr int kClickHz = 120;
constexpr double kClickTicks = 0.05;
constexpr int kPointsPerHit = 50;

// Open on every side; the plane's stored values, flying or not.
bool InHitBox(const Point& sight, const Plane& plane, Side side) {
  const bool on_body = side == Side::Left ? plane.X - 20 < sight.X && sight.X < plane.X
                                          : plane.X < sight.X && sight.X < plane.X + 20;
  return on_body && plane.Y - 2 < sight.Y && sight.Y < plane.Y + 1;
}

void SetFlakPixels(Game& game, const Real& a, const Real& b, int colour) {
  Platform& p = game.platform;
  const Point& s = game.state.Sight;
  p.FillBox(s.X - a, s.Y - b, s.X - a, s.Y - b, colour);
  p.FillBox(s.X + a, s.Y + b, s.X + a, s.Y + b, colour);
}

// The burst at the sight, a faster plane back at its edge, 50 points.
void HitPlane(Game& game, Side side) {
  GameState& s = game.state;
  ExplosionEffect(game, s.Sight.X, s.Sight.Y, 20, 20);
  Plane& plane = PlaneOf(game, side);
  plane.Step = plane.Step + 0.001;
  SendPlaneHome(game, side);
  s.Score = s.Score + kPointsPerHit;
}

}  // namespace

void Fire(Game& game) {
  Platform& p = game.platform;
  const GameState& s = game.state;
  for (int flash = 0; flash < kFlashes; ++flash) {
    const Real a = FloorOf(p.NextRandom() * 3);
    const Real b = FloorOf(p.NextRandom() * 3);
    SetFlakPixels(game, a, b, 15);
    p.PlayTone(kClickHz, kClickTicks);
    // The left plane is tested first: a sight on both scores for it alone.
    for (Side side : {Side::Left, Side::Right}) {
      if (InHitBox(s.Sight, PlaneOf(game, side), side)) {
        HitPlane(game, side);
        return;
      }
    }
    SetFlakPixels(game, a, b, 0);
    p.PlayTone(kClickHz, kClickTicks);
  }
}

void ShowScore(Game& game) {
  Platform& p = game.platform;
  p.SetTextCursor(1, 1);
  p.PrintText("SCORE:");
  p.PrintNumber(game.state.Score);
}

}  // namespace vq
