/*
 * Keeps an append-only text file of tab-separated lines: game name, board, id. NoteSubmitted adds
 * a line after checking that the game lies directly in the folder, and SubmittedGames reads the
 * lines back in order.
 */
#include "app/submitted_games.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace vq {
namespace {

constexpr const char* kNotes = "/submitted";

// realpath allocates the result with malloc, hence the free deleter; a path that does not resolve
// gives "".
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// A note's words hold no tab and no line end.
bool Plain(const std::string& word) { return word.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

bool NoteSubmitted(const std::string& folder, const std::string& path, const std::string& board,
                   const std::string& id) {
  if (folder.empty()) return false;
  const std::string kept = RealPath(folder), game = RealPath(path);
  // Both paths are resolved, so links and ".." do not mislead the comparison. The added '/' keeps
  // "/a/kept2/g" from matching "/a/kept".
  if (kept.empty() || game.empty() || !game.starts_with(kept + "/")) return false;
  const std::string name = game.substr(kept.size() + 1);
  if (name.find('/') != std::string::npos || !Plain(name) || !Plain(board) || !Plain(id)) return false;
  std::ofstream notes(kept + kNotes, std::ios::app);
  notes << name << '\t' << board << '\t' << id << '\n';
  return static_cast<bool>(notes.flush());
}

std::map<std::string, Submitted> SubmittedGames(const std::string& folder) {
  std::map<std::string, Submitted> found;
  if (folder.empty()) return found;
  std::ifstream notes(folder + kNotes);
  std::string line;
  while (std::getline(notes, line)) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // Skips a line with fewer than two tabs.
    if (second == std::string::npos) continue;
    // Assignment lets a later line replace an earlier one for the same game.
    found[line.substr(0, first)] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
  }
  return found;
}

}  // namespace vq
