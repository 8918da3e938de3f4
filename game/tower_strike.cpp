// A plane that reaches its tower: the long burst, the tower sinking into the
// ground with a falling tone, and at the second fall the end of the game.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kStrikePulses = 90;
constexpr int kStrikeSpread = 40;
constexpr int kBandColour = 8;  // dark grey

struct Tower {
  int left_column;
  int right_column;
  int collapse_start;  // the first line the collapse wipes
};

Tower TowerOf(Side side) { return side == Side::Left ? Tower{260, 320, 100} : Tower{340, 410, 70}; }

Real& DownFlag(GameState& s, Side side) { return side == Side::Left ? s.LeftTowerDown : s.RightTowerDown; }

}  // namespace

// A band five pixels high slides down the tower's columns, one pixel a step,
// wiping everything above it; it comes to rest over y = 322 to 326.
void CollapseTower(Game& game, Side side) {
  Platform& p = game.platform;
  const Tower tower = TowerOf(side);
  for (Real k = tower.collapse_start; k <= 320; k = k + 1) {
    p.FillBox(tower.left_column, k, tower.right_column, k + 1, 0);
    p.FillBox(tower.left_column, k + 2, tower.right_column, k + 6, kBandColour);
    const int16_t pitch = p.RoundToInteger(400 - k);  // 300 or 330 Hz falling to 80
    p.PlayTone(pitch, 1);
  }
}

void StrikeTower(Game& game, Side side) {
  GameState& s = game.state;
  const Plane& plane = PlaneOf(game, side);
  ExplosionEffect(game, plane.X, plane.Y, kStrikePulses, kStrikeSpread);
  CollapseTower(game, side);
  DownFlag(s, side) = 1;
  const Side other = side == Side::Left ? Side::Right : Side::Left;
  if (DownFlag(s, other) == 1) GameOver(game);
}

void GameOver(Game& game) {
  Platform& p = game.platform;
  p.SetTextCursor(6, 35);
  p.PrintText("G A M E  O V E R");
  for (;;) {
    const KeyString key = p.PollKey(KeyWait::GameOver);
    if (key == EscapeKey) p.EndProgram();
    if (key.empty()) p.WhileWaiting();
  }
}

}  // namespace vq
