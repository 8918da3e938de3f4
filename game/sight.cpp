// The gun sight: a small red cross steered with the numeric keypad.
#include "game/game.h"

namespace vq {
namespace {

constexpr int kSightColour = 4;  // red

// The four arms of the cross, each a box one pixel thick, starting `inner`
// pixels from the centre.
void PaintArms(Game& game, int inner, int colour) {
  Platform& p = game.platform;
  const Point& s = game.state.Sight;
  p.FillBox(s.X - inner, s.Y, s.X - 5, s.Y, colour);  // left
  p.FillBox(s.X + inner, s.Y, s.X + 5, s.Y, colour);  // right
  p.FillBox(s.X, s.Y - inner, s.X, s.Y - 4, colour);  // up
  p.FillBox(s.X, s.Y + inner, s.X, s.Y + 4, colour);  // down
}

// The sight never rests over the towers: it jumps from 250 to 420 and back.
void SkipLeft(Real& x) {
  if (250 < x && x < 420) x = 250;
}
void SkipRight(Real& x) {
  if (250 < x && x < 415) x = 420;
}

// Stopped at the top and bottom, wrapped at the sides.
void KeepWithinLimits(Point& sight) {
  if (sight.Y < 10) sight.Y = 10;
  if (sight.Y > 285) sight.Y = 285;
  if (sight.X < 5) sight.X = 625;
  if (sight.X > 625) sight.X = 5;
}

}  // namespace

void DrawSight(Game& game) { PaintArms(game, 2, kSightColour); }

// The erase covers one more pixel toward the centre than the cross has.
void EraseSight(Game& game) { PaintArms(game, 1, 0); }

void HandleSightKey(Game& game, const KeyString& key) {
  Point& sight = game.state.Sight;
  EraseSight(game);
  if (key == "8" || key == "7" || key == "9") sight.Y = sight.Y - 2;
  if (key == "1" || key == "2" || key == "3") sight.Y = sight.Y + 2;
  if (key == "7" || key == "4" || key == "1") {
    sight.X = sight.X - 3;
    SkipLeft(sight.X);
  }
  if (key == "9" || key == "6" || key == "3") {
    sight.X = sight.X + 3;
    SkipRight(sight.X);
  }
  if (key == EscapeKey) game.platform.EndProgram();
  if (key == " ") Fire(game);
  KeepWithinLimits(sight);
}

}  // namespace vq
