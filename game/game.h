// The game's sections. Each works on the one GameState over the platform.
#pragma once

#include "game/game_state.h"
#include "platform/platform.h"

namespace vq {

struct Game {
  Platform& platform;
  GameState state;
};

// The whole program's game: title, play, game over. Returns only by
// EndProgram or FatalError (both throw); `game` keeps the state it ended in.
void RunGame(Platform& platform);
void RunGame(Game& game);

// The flow and the main loop.
void StartPlay(Game& game);
[[noreturn]] void RunMainLoop(Game& game);
void RunInputHalf(Game& game);
void RunDrawingHalf(Game& game);

// The title screen.
void RunTitleScreen(Game& game);
void PaintTitlePicture(Game& game);
void PrintInstructions(Game& game);
void WaitForStartKey(Game& game);

// The play field.
void SetUpPlayField(Game& game);

// The gun sight.
void HandleSightKey(Game& game, const KeyString& key);
void DrawSight(Game& game);
void EraseSight(Game& game);

// The planes.
enum class Side { Left, Right };
enum class PlaneMove { Flew, StruckTower };
// Puts a plane at its starting edge, at a new random height.
void SendPlaneHome(Game& game, Side side);
Plane& PlaneOf(Game& game, Side side);
PlaneMove MovePlanes(Game& game);
void DrawPlane(Game& game, const Plane& plane, int direction);
void ErasePlane(Game& game, const Plane& plane, int direction);
inline constexpr int kLeftPlaneDirection = -1;   // its tail is left of its nose
inline constexpr int kRightPlaneDirection = +1;

// The explosion.
void ExplosionEffect(Game& game, Wide cx, Wide cy, int pulses, Wide spread);

// Firing and the score line.
void Fire(Game& game);
void ShowScore(Game& game);

// The tower strike and the end of the game.
void StrikeTower(Game& game, Side side);
// The tower sinking into the ground, step by step with a falling tone.
void CollapseTower(Game& game, Side side);
[[noreturn]] void GameOver(Game& game);

}  // namespace vq
