/*
 * Ranks, prunes and lists the games recorded in one folder. Each query lists the folder afresh and
 * matches it by name with a text index; a game whose file is unchanged takes its result from
 * there, and the others are replayed when a picture source is given. The index is written after
 * the replays, so the next query finds their results. Ranking, pruning and the hall of fame all
 * work on that merged list, which comes oldest first, and they rely on this order. Between calls
 * nothing is held in memory: the folder and its index are the whole state.
 */
#include "app/kept_games.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <variant>

#include "app/submitted_games.h"
#include "host/headless/headless_machine.h"
#include "host/terminal_text.h"
#include "platform/number_format.h"
#include "record/how_played.h"
#include "record/replay.h"

namespace vq {
namespace {

constexpr std::string_view kGameSuffix = ".rec";
// Without the games' suffix, neither this name nor the temporary one made from it is ever listed
// as a game.
constexpr char kIndexName[] = "index";
// Compared whole when the index is read. Changing it makes an index written before count as
// missing, and its games are then replayed again.
constexpr std::string_view kIndexFirstLine = "vorquoda kept games 1";
// Tries at a name of its own before a game gives up being kept.
constexpr int kMostAttempts = 1000;

// Reads errno as it stands, so it belongs right after the failure, before another call can change
// it.
std::string Problem(const std::string& path) { return path + ": " + std::strerror(errno); }

// Every folder of `path` made that is missing; false, with errno, when one
// cannot be.
bool MakeFolders(const std::string& path) {
  // The search begins at 1 to pass over the slash of an absolute path: "/a/b" gives "/a", then
  // "/a/b". The break must come before the step, since npos + 1 would wrap to 0 and start again.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST was accepted above, and it also comes when a plain file has the name; this tells the
  // two apart. stat follows links, so a link to a folder will do.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool IsGameName(std::string_view name) {
  // A line break in a name would split its index entry in two, as the index holds one game per
  // line.
  return name.size() > kGameSuffix.size() && name.ends_with(kGameSuffix) && name[0] != '.' &&
         name.find_first_of("\n\r") == std::string_view::npos;
}

bool SameFile(const KeptGame& a, const KeptGame& b) {
  // Stands in for comparing contents, which would mean reading each file: a rewrite shows in the
  // size or the time, a file put in another's place usually in the inode.
  return a.size == b.size && a.modified_ns == b.modified_ns && a.inode == b.inode;
}

// The folder's games as their files stand, not checked, oldest first.
std::vector<KeptGame> ListGames(const std::string& folder) {
  std::vector<KeptGame> games;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened, such as one not made yet, counts as empty.
  if (!dir) return games;
  while (const dirent* entry = readdir(dir)) {
    if (!IsGameName(entry->d_name)) continue;
    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a link is seen as a link and fails S_ISREG, so only plain files are
    // listed. A file that vanished since readdir named it is passed over too.
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    KeptGame game;
    game.name = entry->d_name;
    game.size = static_cast<uint64_t>(status.st_size);
    // Widened to 64 bits before multiplying, so that the product in nanoseconds does not overflow
    // where time_t is narrower.
    game.modified_ns = int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
    game.inode = status.st_ino;
    games.push_back(std::move(game));
  }
  closedir(dir);
  // readdir promises no order. The name settles equal times, so the same files give the same list
  // on each run.
  std::sort(games.begin(), games.end(), [](const KeptGame& a, const KeptGame& b) {
    return a.modified_ns != b.modified_ns ? a.modified_ns < b.modified_ns : a.name < b.name;
  });
  return games;
}

// ---- The index: a line for each game checked ----

std::string IndexLine(const KeptGame& g) {
  std::ostringstream line;
  // Fields are parted by blanks, so an empty score is written as "-": left empty, it would make
  // the reader take the name for the score. The name goes last because it may hold blanks itself.
  // A line looks like "2048 1700000000000000000 77 verified 1 61000 2050 a.rec".
  line << g.size << ' ' << g.modified_ns << ' ' << g.inode << ' ' << (g.verified ? "verified" : "differs") << ' '
       << (g.live ? 1 : 0) << ' ' << g.time_ms << ' ' << (g.score.empty() ? "-" : g.score) << ' ' << g.name;
  return line.str();
}

std::optional<KeptGame> ParseIndexLine(const std::string& text) {
  std::istringstream line(text);
  KeptGame g;
  std::string verdict, score;
  int live = 0;
  // A line with a missing or malformed field is dropped alone; its game then counts as unknown,
  // not the whole index as broken.
  if (!(line >> g.size >> g.modified_ns >> g.inode >> verdict >> live >> g.time_ms >> score)) return std::nullopt;
  if (verdict != "verified" && verdict != "differs") return std::nullopt;
  // Takes one character, not all blanks, so a name that itself begins with a blank keeps it.
  line.get();  // the blank before the name, which is the rest of the line
  std::getline(line, g.name);
  if (!IsGameName(g.name)) return std::nullopt;
  // Only checked games are written to the index, so an entry's presence implies this.
  g.checked = true;
  g.verified = verdict == "verified";
  g.live = live == 1;
  g.score = score == "-" ? "" : score;
  return g;
}

// The index's entries by name; none when it is missing or is not one.
std::map<std::string, KeptGame> ReadIndex(const std::string& folder, bool& found) {
  std::map<std::string, KeptGame> entries;
  std::ifstream in(folder + "/" + kIndexName);
  std::string line;
  // A file with another first line is treated as missing, and `found` tells this apart from an
  // index that holds no games.
  found = in && std::getline(in, line) && line == kIndexFirstLine;
  if (!found) return entries;
  while (std::getline(in, line))
    if (std::optional<KeptGame> entry = ParseIndexLine(line)) entries[entry->name] = std::move(*entry);
  return entries;
}

// Written whole beside it and put in its place, so that a reader never
// sees half of it. A folder that cannot be written keeps no index.
void WriteIndex(const std::string& folder, const std::vector<KeptGame>& games) {
  const std::string path = folder + "/" + kIndexName;
  // The process id keeps two programs that write at the same time from sharing one unfinished
  // file.
  const std::string written = path + "." + std::to_string(getpid());
  {
    // The block closes the stream before the rename below, so the file is complete when it gets
    // its name.
    std::ofstream out(written, std::ios::trunc);
    out << kIndexFirstLine << '\n';
    for (const KeptGame& g : games)
      if (g.checked) out << IndexLine(g) << '\n';
    out.flush();
    // After the flush, the stream's state shows a failed open as well as a failed write; the index
    // in place stays untouched.
    if (!out) {
      unlink(written.c_str());
      return;
    }
  }
  if (rename(written.c_str(), path.c_str()) != 0) unlink(written.c_str());
}

// ---- Checking a game by replaying it ----

std::string WithoutBlanks(std::string_view text) {
  // " 2050" gives first = 1 and a last non-blank at 4, hence four characters, "2050". Text of
  // blanks alone gives the empty string.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// What replaying the game finds. It stays unchecked when the picture file
// it was made with is not the one here.
void Check(const std::string& folder, KeptGame& game, host::FileSystem& pictures) {
  const std::string path = folder + "/" + game.name;
  std::variant<record::Recording, record::Verdict> read = record::ReadRecording(path);
  // Set before reading, so that a file that is no recording is remembered as differing and not
  // read again until it changes.
  game.checked = true;
  game.verified = game.live = false;
  game.score.clear();
  game.time_ms = 0;
  const auto* recording = std::get_if<record::Recording>(&read);
  if (!recording) return;  // not a recording, or unreadable
  if (record::RefusedPicture(*recording, pictures, path)) {
    // An unchecked game is left out of the index, so it is tried again on a later call, when the
    // right picture may be there.
    game.checked = false;
    return;
  }
  if (!recording->closing) return;  // cut short: nothing to hold its end against
  const record::ReplayOutcome outcome = record::ReplayHeadless(*recording, pictures);
  game.verified = record::Judge(*recording, outcome, path).status == record::kMatchStatus;
  // From here on the game verifies; one that does not keeps the empty score and zero time set
  // above.
  if (!game.verified) return;
  game.live = recording->header.timed() && record::JudgeHowPlayed(*recording, outcome.reached).live();
  game.score = WithoutBlanks(recording->closing->score);
  game.time_ms = recording->closing->time.value_or(0);
}

// The picture file's bytes as `pictures` has it now; none when it cannot be
// opened, or is larger than a recording pins.
std::optional<std::string> PictureBytes(host::FileSystem& pictures) {
  host::FileError error = host::FileError::None;
  const std::unique_ptr<host::File> file = pictures.OpenForReading(std::string(record::kPictureFile), error);
  if (!file) return std::nullopt;
  std::string bytes;
  uint8_t block[65536];
  for (;;) {
    const size_t n = file->Read(block, error);
    // The size is tested before appending, so `bytes` never grows past the limit.
    if (error != host::FileError::None || bytes.size() + n > record::kLargestPicture) {
      file->Close();
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(reinterpret_cast<const char*>(block), n);
  }
  file->Close();
  return bytes;
}

// Checks the games, replaying them side by side on every core, each with
// the picture file read once.
void CheckAll(const std::string& folder, const std::vector<KeptGame*>& games, host::FileSystem& pictures) {
  // hardware_concurrency may return 0, hence the 1. Eight cores and three games give three
  // threads; no games give none, and the plain loop below then does nothing.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), games.size());
  const std::optional<std::string> picture = threads > 1 ? PictureBytes(pictures) : std::nullopt;
  // One game, one core or an unreadable picture: the games are checked in turn, and each Check
  // meets the picture's absence by itself.
  if (!picture) {
    for (KeptGame* game : games) Check(folder, *game, pictures);
    return;
  }
  // Each index is handed out once, so no two workers write to the same game.
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      // Each worker reads from its own copy in memory, so `pictures` is not used from several
      // threads at once.
      host::MemoryFileSystem files;
      files.Add(std::string(record::kPictureFile), *picture);
      for (size_t i = next++; i < games.size(); i = next++) Check(folder, *games[i], files);
    });
  // The workers hold references to this function's locals and to the games, so they must end
  // before it returns.
  for (std::thread& worker : workers) worker.join();
}

bool Within(const std::vector<KeptGame>& games, const KeptBound& bound) {
  uint64_t bytes = 0;
  for (const KeptGame& g : games) bytes += g.size;
  return games.size() <= bound.games && bytes <= bound.bytes;
}

std::string Clock(uint64_t ms) {
  // Minutes are not turned into hours: 125000 ms gives "2:05", 3661000 ms gives "61:01". Parts of
  // a second are dropped.
  const uint64_t seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

// When the game began: its file was last written as it ended.
std::string BeganAt(const KeptGame& game) {
  const std::time_t began =
      static_cast<std::time_t>(game.modified_ns / 1'000'000'000 - static_cast<int64_t>(game.time_ms / 1000));
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&began, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

std::string KeptGamesFolder(const char* xdg_data_home, const char* home) {
  // A relative XDG_DATA_HOME is passed over in favour of HOME, as it would name another folder
  // from each current directory.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/vorquoda/games";
  if (home && home[0] != '\0') return std::string(home) + "/.local/share/vorquoda/games";
  return {};
}

std::string KeptGameName(std::time_t when, int attempt) {
  std::tm local{};
  // Stays when the time cannot be broken down, giving "game.rec", then "game-2.rec".
  char text[64] = "game";
  if (localtime_r(&when, &local)) std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  std::string name = text;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + std::string(kGameSuffix);
}

ClaimedFile ClaimKeptGame(const std::string& folder, std::time_t when) {
  ClaimedFile claimed;
  if (!MakeFolders(folder)) {
    claimed.problem = Problem(folder);
    return claimed;
  }
  for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
    claimed.path = folder + "/" + KeptGameName(when, attempt);
    // O_EXCL tests for the name and creates the file in one step, so two games beginning in the
    // same second cannot claim the same file.
    const int fd = open(claimed.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    // Only a taken name is worth another try; another failure would meet the next name as well.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    claimed.file = fdopen(fd, "w");
    // The open stream passes to the caller, who must close it.
    if (claimed.file) return claimed;
    close(fd);
    break;
  }
  // errno is still EEXIST only when the last try, too, found its name taken.
  if (errno == EEXIST) errno = ENOSPC;  // every name taken
  claimed.problem = Problem(claimed.path);
  return claimed;
}

double KeptGame::score_value() const {
  // Minus infinity puts a missing or unreadable score below the real ones when sorting.
  if (score.empty()) return -HUGE_VAL;
  char* end = nullptr;
  const double value = std::strtod(score.c_str(), &end);
  return end == score.c_str() ? -HUGE_VAL : value;
}

std::vector<KeptGame> KeptGames(const std::string& folder, host::FileSystem* pictures) {
  std::vector<KeptGame> games = ListGames(folder);
  bool found = false;
  const std::map<std::string, KeptGame> index = ReadIndex(folder, found);
  // An index of another size holds games since removed, or lacks some; a changed file among equal
  // numbers is found in the loop.
  bool changed = !found || index.size() != games.size();
  // Points into `games`, which must not grow or be sorted until the checks are done.
  std::vector<KeptGame*> unknown;
  for (KeptGame& game : games) {
    const auto entry = index.find(game.name);
    if (entry != index.end() && SameFile(entry->second, game)) {
      game = entry->second;
      continue;
    }
    changed = true;
    unknown.push_back(&game);
  }
  if (pictures) CheckAll(folder, unknown, *pictures);
  // Without `pictures` nothing new was learnt, and writing now would drop the entries of changed
  // games. So such a call leaves the folder as it is.
  if (changed && pictures) WriteIndex(folder, games);
  return games;
}

std::vector<KeptGame> BestGames(const std::vector<KeptGame>& games, size_t count) {
  std::vector<KeptGame> best;
  for (const KeptGame& g : games)
    if (g.verified) best.push_back(g);
  // The games come oldest first: of two equal scores the earlier stays first.
  std::stable_sort(best.begin(), best.end(),
                   [](const KeptGame& a, const KeptGame& b) { return a.score_value() > b.score_value(); });
  if (best.size() > count) best.resize(count);
  return best;
}

std::optional<std::string> BestKnownScore(const std::string& folder) {
  const std::vector<KeptGame> best = BestGames(KeptGames(folder, nullptr), 1);
  if (best.empty()) return std::nullopt;
  return best.front().score;
}

std::vector<std::string> PruneKeptGames(const std::string& folder, host::FileSystem& pictures,
                                        const KeptBound& bound) {
  std::vector<std::string> removed;
  // Sizes alone decide this first, so a folder within its bound costs no replay.
  if (Within(ListGames(folder), bound)) return removed;
  std::vector<KeptGame> games = KeptGames(folder, &pictures);
  std::vector<std::string> best;
  for (const KeptGame& g : BestGames(games, bound.best)) best.push_back(g.name);
  uint64_t bytes = 0;
  for (const KeptGame& g : games) bytes += g.size;
  size_t count = games.size();
  std::vector<KeptGame> left;
  for (const KeptGame& g : games) {
    // Worked out anew for each game from the running totals. With 502 games and room for 500, the
    // two oldest outside the best go, and the rest are within.
    const bool within = count <= bound.games && bytes <= bound.bytes;
    const bool among_best = std::find(best.begin(), best.end(), g.name) != best.end();
    // unlink comes last, so it is reached only by a game that must go. One that cannot be removed
    // stays in the totals, and a newer one may go instead.
    if (within || among_best || unlink((folder + "/" + g.name).c_str()) != 0) {
      left.push_back(g);
      continue;
    }
    removed.push_back(g.name);
    --count;
    bytes -= g.size;
  }
  if (!removed.empty()) WriteIndex(folder, left);
  return removed;
}

std::string HallOfFame(const std::string& folder, host::FileSystem& pictures) {
  if (folder.empty()) return "No folder for kept games: neither XDG_DATA_HOME nor HOME is set.\n";
  const std::vector<KeptGame> games = KeptGames(folder, &pictures);
  // The same number that pruning spares by default, so the games shown here are those it keeps.
  const std::vector<KeptGame> best = BestGames(games, KeptBound{}.best);
  const std::map<std::string, Submitted> submitted = SubmittedGames(folder);
  std::string text;
  if (best.empty()) {
    text = "No kept game that verifies yet in " + host::Escaped(folder) +
           ": every game played in the window is kept there.\n";
  } else {
    text = "rank      score  date              time    live      file\n";
    for (size_t i = 0; i < best.size(); ++i) {
      const KeptGame& g = best[i];
      char row[160];
      std::snprintf(row, sizeof row, "%4zu  %9s  %s  %6s  %-8s  ", i + 1, GroupedScore(g.score).c_str(),
                    BeganAt(g).c_str(), Clock(g.time_ms).c_str(), g.live ? "live" : "not live");
      // The path is added outside the fixed row, which would cut a long one, and escaped because a
      // file name may hold control characters.
      text += row + host::Escaped(folder + "/" + g.name);
      if (const auto on_board = submitted.find(g.name); on_board != submitted.end())
        text += "  on the board " + host::Escaped(on_board->second.board) + " as " + host::Escaped(on_board->second.id);
      text += "\n";
    }
  }
  const auto unchecked = std::count_if(games.begin(), games.end(), [](const KeptGame& g) { return !g.checked; });
  if (unchecked > 0)
    text += std::to_string(unchecked) + (unchecked == 1 ? " kept game" : " kept games") +
            " could not be replayed here: the picture file '" + std::string(record::kPictureFile) +
            "' they were made with is not here.\n";
  return text;
}

std::string GroupedScore(std::string_view printed) {
  const std::string text = WithoutBlanks(printed);
  // Grouping would misread the digits of an exponent, so a number with such a letter goes back
  // trimmed but otherwise unchanged.
  if (text.find_first_of("EeDd") != std::string::npos) return text;
  return GroupedDigits(text);
}

}  // namespace vq
