// --submit as the submitting program runs it: the game sent to the board,
// and the board's answer told.
#include <cstdlib>

#include "app/kept_games.h"
#include "app/submit_command.h"
#include "app/submit_program.h"

namespace vq {

int SubmitCommand(const Options& options, char**, int (*tell)(const record::Verdict&),
                  void (*)(const std::string&)) {
  return tell(SubmitGame(options.submit_path, options.board_url, options.player_name,
                         KeptGamesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))));
}

}  // namespace vq
