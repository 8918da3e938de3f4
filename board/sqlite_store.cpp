// The board in one SQLite file. Written in WAL mode with full
// synchronisation, so that a commit is on the disk when it returns; one
// connection writes and another reads, so that reading the board never
// waits for a write's sync.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "board/board_store.h"

namespace vq::board {
namespace {

// The UNIQUE on events is what the insert's ON CONFLICT (events) clause relies on; without it that
// statement would not prepare. AUTOINCREMENT keeps ids rising and never reused, so among equal
// scores the smaller id is the earlier entry. The index has the same order as the board's ORDER
// BY.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " passes INTEGER NOT NULL,"
    " time_played INTEGER NOT NULL,"
    " date TEXT NOT NULL,"
    " events TEXT NOT NULL UNIQUE,"
    " recording BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS entries_by_rank ON entries (score DESC, id);";

class Connection {
 public:
  // A constructor that throws never reaches its destructor, so a failed open closes the handle
  // here, after copying the message that the handle owns. SQLITE_OPEN_NOMUTEX turns off SQLite's
  // own locking of the connection, so callers must keep two threads from using it at once.
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error(path + ": " + why);
    }
    // When another connection holds the lock, a statement retries for up to 10 seconds before it
    // fails as busy.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements without parameters: the pragmas and the schema.
  void Run(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before the free below, since SQLite allocated the message.
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw std::runtime_error("SQLite: " + why);
    }
  }
  // Always throws. The text is the connection's latest error, so call it straight after the call
  // that failed.
  void Fail(const char* what) { throw std::runtime_error(std::string("SQLite: ") + what + ": " + sqlite3_errmsg(db_)); }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement, reset after each use.
class Statement {
 public:
  Statement(Connection& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
      db.Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, int64_t value) {
    Check(sqlite3_bind_int64(statement_, at, value));
    return *this;
  }
  Statement& Bind(int at, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary that is gone
    // before Step runs.
    Check(sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int at, const std::string& bytes) {
    Check(sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // Whether a row came; false when done.
  bool Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    db_.Fail("step");
    return false;
  }
  int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) {
    // Reading as a blob with its byte count keeps zero bytes, so this serves recordings as well as
    // text. SQLite gives a null pointer for an empty blob, which becomes an empty string. The copy
    // is needed because the pointer dies at the next Step or Reset.
    const void* bytes = sqlite3_column_blob(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column)) : "";
  }
  // Makes it ready for the next use, its parameters cleared.
  void Reset() {
    // The result is ignored because it only repeats an error for which Step has already thrown.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  int Result() { return sqlite3_extended_errcode(db_.get()); }

 private:
  void Check(int result) {
    if (result != SQLITE_OK) db_.Fail("bind");
  }
  Connection& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement however its use ends.
struct Using {
  explicit Using(Statement& s) : statement(s) {}
  ~Using() { statement.Reset(); }
  Statement& statement;
};

// The rank is one more than the number of entries ahead. With scores 50 (id 1), 40 (id 2) and 40
// (id 5), entry 5 has one higher score and one equal score with a smaller id ahead of it, so it
// ranks 3.
constexpr const char* kRankSql =
    "SELECT COUNT(*) + 1 FROM entries WHERE score > ?1 OR (score = ?1 AND id < ?2)";

class SqliteStore : public BoardStore {
 public:
  explicit SqliteStore(const std::string& path)
      : writer_(Prepared(path)),
        reader_(path),
        insert_(writer_,
                "INSERT INTO entries (name, score, passes, time_played, date, events, recording)"
                " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (events) DO NOTHING"),
        existing_(writer_, "SELECT id, score FROM entries WHERE events = ?"),
        rank_after_add_(writer_, kRankSql),
        scores_(reader_,
                "SELECT id, name, score, passes, time_played, date FROM entries"
                " ORDER BY score DESC, id LIMIT ? OFFSET ?"),
        count_(reader_, "SELECT COUNT(*) FROM entries"),
        recording_(reader_, "SELECT recording FROM entries WHERE id = ?") {}

  AddResult Add(const NewEntry& entry) override {
    // Held to the end, because the change count and last row id below belong to the connection and
    // another thread's insert would overwrite them.
    std::lock_guard lock(write_mutex_);
    AddResult result;
    {
      Using use(insert_);
      insert_.Bind(1, entry.name).Bind(2, entry.score).Bind(3, entry.passes).Bind(4, entry.time_played);
      insert_.Bind(5, DateNow()).Bind(6, entry.events).BindBlob(7, entry.recording);
      insert_.Step();
      // A conflict on events inserts nothing and leaves the count at 0, which marks a duplicate.
      result.added = sqlite3_changes(writer_.get()) == 1;
    }
    int64_t score = entry.score;
    if (result.added) {
      result.id = sqlite3_last_insert_rowid(writer_.get());
    } else {
      Using use(existing_);
      existing_.Bind(1, entry.events);
      if (!existing_.Step()) throw std::runtime_error("SQLite: an entry both there and not there");
      result.id = existing_.Int(0);
      // A duplicate is ranked by the score stored with the first entry, not the one just
      // submitted.
      score = existing_.Int(1);
    }
    Using use(rank_after_add_);
    rank_after_add_.Bind(1, score).Bind(2, result.id);
    rank_after_add_.Step();
    result.rank = rank_after_add_.Int(0);
    return result;
  }

  std::vector<RankedEntry> Scores(int64_t limit, int64_t offset) override {
    std::lock_guard lock(read_mutex_);
    // Declared after the lock, so the statement is reset before the lock is released, even when a
    // step throws. The reset also ends the read, letting the next call see newer commits.
    Using use(scores_);
    scores_.Bind(1, limit).Bind(2, offset);
    std::vector<RankedEntry> rows;
    while (scores_.Step()) {
      // The rank comes from the position: with offset 20 the first row is 21. This agrees with
      // kRankSql because both order by score, then id.
      rows.push_back({offset + static_cast<int64_t>(rows.size()) + 1, scores_.Int(0), scores_.Text(1), scores_.Int(2),
                      scores_.Int(3), scores_.Int(4), scores_.Text(5)});
    }
    return rows;
  }

  int64_t Count() override {
    std::lock_guard lock(read_mutex_);
    Using use(count_);
    count_.Step();
    return count_.Int(0);
  }

  std::optional<std::string> Recording(int64_t id) override {
    std::lock_guard lock(read_mutex_);
    Using use(recording_);
    recording_.Bind(1, id);
    if (!recording_.Step()) return std::nullopt;
    return recording_.Text(0);
  }

 private:
  // The writing connection, with the journal and the schema set up before
  // the reader opens.
  static std::string Prepared(const std::string& path) {
    // This connection closes on return, but WAL mode is recorded in the file and so holds for
    // later ones. The table must exist by then, as preparing the statements looks it up.
    Connection db(path);
    db.Run("PRAGMA journal_mode = WAL");
    db.Run(kSchema);
    return path;
  }
  // The synchronous setting belongs to a connection, not to the file, so it is set on the one that
  // writes.
  struct WriterConnection : Connection {
    explicit WriterConnection(const std::string& path) : Connection(path) {
      // Each commit is synced to the disk before it returns.
      Run("PRAGMA synchronous = FULL");
    }
  };

  std::mutex write_mutex_;
  std::mutex read_mutex_;
  // Connections stay declared before the statements: members are built in this order and destroyed
  // in reverse, so each statement is finalized before its connection closes.
  WriterConnection writer_;
  Connection reader_;
  Statement insert_, existing_, rank_after_add_;
  Statement scores_, count_, recording_;
};

}  // namespace

std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& folder) {
  // Makes only the last folder of the path; its parent must exist. A folder left by an earlier run
  // is accepted.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error(folder + ": " + std::strerror(errno));
  return std::make_unique<SqliteStore>(folder + "/board.sqlite");
}

}  // namespace vq::board
