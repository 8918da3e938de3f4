// The games kept in the player's folder: every game played in the window is
// recorded there, one file per game named by when it began. The folder is
// bounded (the oldest games go first, never the best ones), and a small
// index beside the games remembers what replaying each one found, so that
// the hall of fame is told without replaying them all again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace vq {

// $XDG_DATA_HOME/vorquoda/games when that is an absolute path, else
// $HOME/.local/share/vorquoda/games; empty when neither is known.
std::string KeptGamesFolder(const char* xdg_data_home, const char* home);

// How many games the folder keeps and how much room they take at most, and
// how many of the best are kept whatever their age.
struct KeptBound {
  size_t games = 500;
  uint64_t bytes = uint64_t{20} << 20;
  size_t best = 10;
};

// The file name of a game that began at `when` (local time), with the
// suffix of the `attempt`-th try when the first names are taken:
// "2026-12-25_01-30-35.rec", "2026-12-25_01-30-35-2.rec".
std::string KeptGameName(std::time_t when, int attempt = 1);

// A new file for a game beginning at `when`, claimed in `folder` (made if
// missing) without writing over any other; or the line saying why none can be.
struct ClaimedFile {
  std::FILE* file = nullptr;
  std::string path;
  std::string problem;
};
ClaimedFile ClaimKeptGame(const std::string& folder, std::time_t when);

// A kept game as its file stands now and as replaying it found it.
struct KeptGame {
  std::string name;  // in the folder
  // What the file is now: its index entry holds while these do not change.
  uint64_t size = 0;
  int64_t modified_ns = 0;
  uint64_t inode = 0;
  // What replaying it found.
  bool checked = false;   // false: not yet, or its picture file is not here to replay it with
  bool verified = false;  // it replays exactly as recorded, to its closing record
  bool live = false;      // played live at the pace
  std::string score;      // as the game prints it, without its sign's blank
  uint64_t time_ms = 0;   // the game's whole time
  double score_value() const;
};

// The games of the folder, oldest first, each checked from the index or, when
// `pictures` is given, by replaying it with the picture file `pictures`
// opens; the index is written again when it was missing or stale.
std::vector<KeptGame> KeptGames(const std::string& folder, host::FileSystem* pictures);

// The best `count` games that verify, best first (the earlier of two equal
// scores first).
std::vector<KeptGame> BestGames(const std::vector<KeptGame>& games, size_t count);

// The best score the index knows of, without replaying anything.
std::optional<std::string> BestKnownScore(const std::string& folder);

// Brings the folder within `bound`: the oldest games that are not among the
// best go. Games not yet checked are checked first, when it must shrink.
// The names removed.
std::vector<std::string> PruneKeptGames(const std::string& folder, host::FileSystem& pictures,
                                        const KeptBound& bound = {});

// What --scores prints: the hall of fame of the folder's games.
std::string HallOfFame(const std::string& folder, host::FileSystem& pictures);

// A score as the game prints it, with its digits grouped in thousands:
// " 2050" is "2,050"; a number in scientific form stays as it is.
std::string GroupedScore(std::string_view printed);

}  // namespace vq
