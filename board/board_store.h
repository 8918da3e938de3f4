// Where the board keeps its entries: one table, the same in SQLite and in
// PostgreSQL. An entry is a game that verified, under the name its player
// gave; its events' fingerprint is unique, so that the same game stands on
// the board once. Entries rank by score, the earlier entry first on a tie.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vq::board {

struct NewEntry {
  std::string name;
  int64_t score = 0;
  int64_t passes = 0;
  int64_t time_played = 0;  // ms
  std::string events;       // the fingerprint of the game's events
  std::string recording;    // the recording's bytes, as submitted
};

struct RankedEntry {
  int64_t rank = 0;
  int64_t id = 0;
  std::string name;
  int64_t score = 0;
  int64_t passes = 0;
  int64_t time_played = 0;
  std::string date;  // when it was accepted, UTC, "2026-12-25T01:40:00Z"
};

struct AddResult {
  bool added = false;  // false: the same events were on the board already
  int64_t id = 0;      // the new entry's, or the one already there
  int64_t rank = 0;
};

// Every call is durable when it returns: an added entry is committed to
// the disk (or to PostgreSQL). Calls may come from any thread. A failure of
// the database throws std::runtime_error.
class BoardStore {
 public:
  virtual ~BoardStore() = default;
  virtual AddResult Add(const NewEntry& entry) = 0;
  // The entries from `offset` on, at most `limit` of them, best first.
  virtual std::vector<RankedEntry> Scores(int64_t limit, int64_t offset) = 0;
  virtual int64_t Count() = 0;
  virtual std::optional<std::string> Recording(int64_t id) = 0;
};

// The board in SQLite, in the file board.sqlite of `folder` (made when
// missing).
std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& folder);
// The board in the PostgreSQL database at `address` (postgresql://...),
// with up to `connections` to it at once.
std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& address, size_t connections);
// PostgreSQL for an address that starts with postgresql:// or postgres://,
// else SQLite in that folder.
std::unique_ptr<BoardStore> OpenStore(const std::string& where, size_t connections);

// The time now as the board writes dates.
std::string DateNow();

}  // namespace vq::board
