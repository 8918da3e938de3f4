// The kept games sent to a score board: a line for each in the file
// `submitted` of the kept games' folder, so that --scores can mark them.
#pragma once

#include <map>
#include <string>

namespace vq {

// Where a game was sent and the id the board gave it.
struct Submitted {
  std::string board;
  std::string id;
};

// Notes that the game at `path` is on the board at `board` as `id`, when
// it is one of the games kept in `folder`; false when it is not or the
// note cannot be written.
bool NoteSubmitted(const std::string& folder, const std::string& path, const std::string& board,
                   const std::string& id);

// The kept games of `folder` that were sent to a board, by their names in
// the folder; the latest note of each.
std::map<std::string, Submitted> SubmittedGames(const std::string& folder);

}  // namespace vq
