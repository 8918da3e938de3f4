// --submit FILE --board URL --name NAME: sends a recorded game to a score
// board, which verifies it and keeps it when it counts.
#pragma once

#include <string>

#include "record/replay.h"

namespace vq {

// One line: the rank and id the board gave the game (status 0), or why it
// does not count (1: the board's verdict, or the game is on it already), or
// why it was not judged (2: the file cannot be read or is too large, the
// name is refused, the board cannot be reached or takes no more now). A
// game of the kept games' folder `kept` that is on the board is noted
// there, for --scores.
record::Verdict SubmitGame(const std::string& path, const std::string& board, const std::string& name,
                           const std::string& kept);

}  // namespace vq
