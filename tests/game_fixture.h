// A game in play on the headless machine, driven pass by pass.
#pragma once

#include <gtest/gtest.h>

#include "game/game.h"
#include "test_support.h"

namespace vq::testing {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPlay(game); }

  // One pass of the main loop, as the loop runs it.
  void Pass() {
    RunInputHalf(game);
    RunDrawingHalf(game);
  }
  void Press(std::string_view keys) { rig.machine.keyboard().Type(keys); }
  // Runs passes until every typed key has been handled.
  void PlayKeys(std::string_view keys) {
    Press(keys);
    while (rig.machine.keyboard().pending() > 0) Pass();
  }

  Rig rig;
  Game game{rig.platform, GameState{}};
  GameState& s = game.state;
};

}  // namespace vq::testing
