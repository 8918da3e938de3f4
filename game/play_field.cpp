// The night scene play starts on: skyline, banner, ground and the two towers.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kSkylineColour = 7;  // light grey
constexpr int kGroundColour = 10;  // light green
constexpr int kTowerColour = 8;    // dark grey
constexpr int kAntennaColour = 15;

// 25 blocks; for each the top is drawn before the left edge.
void DrawSkyline(Game& game) {
  Platform& p = game.platform;
  for (Real block = 1; block <= 25; block = block + 1) {
    const Real top = p.NextRandom() * 5 + 305;
    const Real left = p.NextRandom() * 600;
    p.FillBox(left, 319, left + 30, top, kSkylineColour);
  }
}

void DrawBanner(Game& game) {
  Platform& p = game.platform;
  p.SetTextCursor(1, 35);
  p.PrintText("VORANTHEL QUODA");
  p.SetTextCursor(2, 35);
  p.PrintText("--------- -----");
}

void DrawGround(Game& game) { game.platform.FillBox(0, 320, 640, 325, kGroundColour); }

void SetPlanesStartingValues(Game& game) {
  GameState& s = game.state;
  s.LeftPlane.Step = 0.01;
  SendPlaneHome(game, Side::Left);
  s.RightPlane.Step = 0.01;
  SendPlaneHome(game, Side::Right);
}

// Thirty slabs each, left and right in turn, with black gaps between them;
// the antennas stand on the counters' final values.
void DrawTowers(Game& game) {
  Platform& p = game.platform;
  Real left_top = 316;
  Real right_top = 315;
  for (Real slab = 0; slab <= 29; slab = slab + 1) {
    p.FillBox(260, left_top, 320, left_top + 3, kTowerColour);
    p.FillBox(340, right_top, 410, right_top + 4, kTowerColour);
    left_top = left_top - 7;
    right_top = right_top - 8;
  }
  p.FillBox(260 + 30, left_top + 6, 260 + 30, left_top - 10, kAntennaColour);
  p.FillBox(340 + 35, right_top + 7, 340 + 36, right_top - 10, kAntennaColour);
}

}  // namespace

void SetUpPlayField(Game& game) {
  DrawSkyline(game);
  DrawBanner(game);
  DrawGround(game);
  SetPlanesStartingValues(game);
  DrawTowers(game);
  game.state.Sight = Point{50, 100};  // drawn by the first pass of the loop
}

}  // namespace vq
