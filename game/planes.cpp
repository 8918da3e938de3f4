// The two planes that fly level toward the towers, one from each side.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kPlaneColour = 15;

struct SideFacts {
  int direction;  // -1: the tail is left of the nose (the plane flies right)
  int start_x;
};

SideFacts FactsOf(Side side) {
  return side == Side::Left ? SideFacts{kLeftPlaneDirection, 2} : SideFacts{kRightPlaneDirection, 630};
}

bool TowerDown(const GameState& s, Side side) {
  return (side == Side::Left ? s.LeftTowerDown : s.RightTowerDown) == 1;
}

// The left plane reaches its tower when its nose passes 265, the right one
// when it passes 410, the right tower's right edge.
bool ReachedTower(const Plane& plane, Side side) {
  return side == Side::Left ? plane.X > 265 : plane.X < 410;
}

void StepForward(Plane& plane, Side side) {
  plane.X = side == Side::Left ? Real(plane.X + plane.Step) : Real(plane.X - plane.Step);
}

// Erase, step, strike test, draw at the new place.
PlaneMove Fly(Game& game, Side side) {
  Plane& plane = PlaneOf(game, side);
  const int d = FactsOf(side).direction;
  ErasePlane(game, plane, d);
  StepForward(plane, side);
  if (ReachedTower(plane, side)) {
    StrikeTower(game, side);
    return PlaneMove::StruckTower;
  }
  DrawPlane(game, plane, d);
  return PlaneMove::Flew;
}

}  // namespace

Plane& PlaneOf(Game& game, Side side) {
  return side == Side::Left ? game.state.LeftPlane : game.state.RightPlane;
}

void SendPlaneHome(Game& game, Side side) {
  Plane& plane = PlaneOf(game, side);
  plane.X = FactsOf(side).start_x;
  plane.Y = game.platform.NextRandom() * 100 + 110;
}

void DrawPlane(Game& game, const Plane& plane, int d) {
  Platform& p = game.platform;
  const Real x = plane.X, y = plane.Y;
  p.FillBox(x + 20 * d, y - 4, x + 17 * d, y - 2, kPlaneColour);  // tail fin
  p.FillBox(x + 16 * d, y - 1, x + 2 * d, y + 1, kPlaneColour);   // fuselage
  p.FillBox(x + 2 * d, y, x, y, kPlaneColour);                    // nose
  p.FillBox(x + 8 * d, y + 2, x + 10 * d, y + 5, kPlaneColour);   // wing
}

void ErasePlane(Game& game, const Plane& plane, int d) {
  game.platform.FillBox(plane.X + 20 * d, plane.Y - 4, plane.X, plane.Y + 5, 0);
}

PlaneMove MovePlanes(Game& game) {
  for (Side side : {Side::Left, Side::Right}) {
    if (TowerDown(game.state, side)) continue;
    if (Fly(game, side) == PlaneMove::StruckTower) return PlaneMove::StruckTower;
  }
  return PlaneMove::Flew;
}

}  // namespace vq
