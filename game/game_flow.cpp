// The order of the screens and the main loop of play.
#include "game/game.h"

namespace vq {

void RunGame(Platform& platform) {
  Game game{platform, GameState{}};
  RunGame(game);
}

void RunGame(Game& game) {
  RunTitleScreen(game);
  StartPlay(game);
  RunMainLoop(game);
}

void StartPlay(Game& game) {
  Platform& p = game.platform;
  GameState& s = game.state;
  p.ClearScreen();
  p.EnterGraphicsMode();
  s.Score = 0;
  s.RightTowerDown = 0;
  s.LeftTowerDown = 0;
  SetUpPlayField(game);
}

void RunMainLoop(Game& game) {
  for (;;) {
    RunInputHalf(game);
    RunDrawingHalf(game);
    game.platform.EndOfPass();
  }
}

void RunInputHalf(Game& game) {
  GameState& s = game.state;
  s.LastKey = game.platform.PollKey();
  if (s.LastKey.empty()) return;
  HandleSightKey(game, s.LastKey);
}

void RunDrawingHalf(Game& game) {
  // After a tower strike with a tower still standing, play goes on from the
  // start of the drawing half.
  do {
    ShowScore(game);
    DrawSight(game);
  } while (MovePlanes(game) == PlaneMove::StruckTower);
}

}  // namespace vq
