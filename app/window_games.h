// The games of one run of the program in the window. Played with both
// standard streams on the console, each game is kept as a recording in the
// games folder (the first one in --record's file instead, when given), and
// S at GAME OVER starts the next at once in the same window, as a new start
// of the program would: fresh state, the title picture read again, a new
// recording. With either stream redirected the one game is played as ever.
#pragma once

#include <cstdio>
#include <string>

#include "app/options.h"
#include "host/sdl/sdl_machine.h"

namespace vq {

struct WindowRun {
  std::FILE* record_into = nullptr;  // --record's file, for the first game; closed here
  std::string record_path;
  std::string kept_folder;  // where the games are kept; empty keeps none
};

// Plays on `machine`, from the game's thread; the status of the last game.
// A --record file not written in full makes a status of 0 a 1.
int PlayGames(host::SdlMachine& machine, const Options& options, const WindowRun& run);

// The GAME OVER line: "Score 300 · best 2,050 · S: play again · Esc: leave".
std::string GameOverLine(const std::string& score, const std::string& best);

}  // namespace vq
