// Every variable of the game.
#pragma once

#include "platform/keyboard.h"
#include "platform/real.h"

namespace vq {

struct Point {
  Real X;
  Real Y;
};

struct Plane {
  Real X;
  Real Y;
  Real Step;
};

struct GameState {
  Real Score;
  Real LeftTowerDown;   // 1 once the left tower has been struck
  Real RightTowerDown;  // 1 once the right tower has been struck
  Point Sight;
  Plane LeftPlane;
  Plane RightPlane;
  Point PictureCursor;  // the next cell of the title picture
  KeyString LastKey;
};

}  // namespace vq
