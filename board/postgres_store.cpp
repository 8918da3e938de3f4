// The board in PostgreSQL: every statement prepared, every change in a
// transaction committed before the call returns. Any number of servers may
// share one database; the unique fingerprint of the events keeps the same
// game on the board once however many of them take it at the same time.
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>
#include <vector>
#include <type_traits>
#include <stdexcept>

#include "board/board_store.h"

namespace vq::board {
namespace {

// A few connections, each with the statements prepared on it, lent to one
// call at a time.
class PostgresStore : public BoardStore {
 public:
  PostgresStore(const std::string& address, size_t connections) : address_(address), size_(connections) {
    idle_.push_back(Connect(true));
  }

  AddResult Add(const NewEntry& entry) override {
    return Retried([&](pqxx::connection& c) {
      pqxx::work work(c);
      AddResult result;
      const pqxx::binarystring recording(entry.recording);
      const pqxx::result inserted = work.exec_prepared("insert", entry.name, entry.score, entry.passes,
                                                       entry.time_played, DateNow(), entry.events, recording);
      int64_t score = entry.score;
      if (!inserted.empty()) {
        result.added = true;
        result.id = inserted[0][0].as<int64_t>();
      } else {
        const pqxx::result there = work.exec_prepared("existing", entry.events);
        if (there.empty()) throw std::runtime_error("PostgreSQL: an entry both there and not there");
        result.id = there[0][0].as<int64_t>();
        score = there[0][1].as<int64_t>();
      }
      result.rank = work.exec_prepared("rank", score, result.id)[0][0].as<int64_t>();
      work.commit();
      return result;
    });
  }

  // Reads are single statements, each its own transaction.
  std::vector<RankedEntry> Scores(int64_t limit, int64_t offset) override {
    return Retried([&](pqxx::connection& c) {
      pqxx::nontransaction work(c);
      std::vector<RankedEntry> rows;
      for (const pqxx::row& row : work.exec_prepared("scores", limit, offset)) {
        rows.push_back({offset + static_cast<int64_t>(rows.size()) + 1, row[0].as<int64_t>(), row[1].as<std::string>(),
                        row[2].as<int64_t>(), row[3].as<int64_t>(), row[4].as<int64_t>(), row[5].as<std::string>()});
      }
      return rows;
    });
  }

  int64_t Count() override {
    return Retried([&](pqxx::connection& c) {
      pqxx::nontransaction work(c);
      return work.exec_prepared("count")[0][0].as<int64_t>();
    });
  }

  std::optional<std::string> Recording(int64_t id) override {
    return Retried([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::nontransaction work(c);
      const pqxx::result found = work.exec_prepared("recording", id);
      if (found.empty()) return std::nullopt;
      return pqxx::binarystring(found[0][0]).str();
    });
  }

 private:
  // A connection with the statements prepared; the first makes the table.
  std::unique_ptr<pqxx::connection> Connect(bool make_table) {
    auto connection = std::make_unique<pqxx::connection>(address_);
    if (make_table) {
      pqxx::work work(*connection);
      // Two servers starting at once may both create the table: the lock
      // makes the second wait and find it made.
      work.exec("SELECT pg_advisory_xact_lock(7424001)");
      work.exec(
          "CREATE TABLE IF NOT EXISTS entries ("
          " id BIGSERIAL PRIMARY KEY,"
          " name TEXT NOT NULL,"
          " score BIGINT NOT NULL,"
          " passes BIGINT NOT NULL,"
          " time_played BIGINT NOT NULL,"
          " date TEXT NOT NULL,"
          " events TEXT NOT NULL UNIQUE,"
          " recording BYTEA NOT NULL)");
      work.exec("CREATE INDEX IF NOT EXISTS entries_by_rank ON entries (score DESC, id)");
      work.commit();
    }
    pqxx::connection& c = *connection;
    c.prepare("insert",
              "INSERT INTO entries (name, score, passes, time_played, date, events, recording)"
              " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (events) DO NOTHING RETURNING id");
    c.prepare("existing", "SELECT id, score FROM entries WHERE events = $1");
    c.prepare("rank", "SELECT COUNT(*) + 1 FROM entries WHERE score > $1 OR (score = $1 AND id < $2)");
    c.prepare("scores",
              "SELECT id, name, score, passes, time_played, date FROM entries"
              " ORDER BY score DESC, id LIMIT $1 OFFSET $2");
    c.prepare("count", "SELECT COUNT(*) FROM entries");
    c.prepare("recording", "SELECT recording FROM entries WHERE id = $1");
    return connection;
  }

  // A connection for one call: an idle one, or a new one while there are
  // fewer than the pool's size; else it waits for one.
  std::unique_ptr<pqxx::connection> Borrow() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
    ++open_;
    lock.unlock();
    try {
      return Connect(false);
    } catch (...) {
      Give(nullptr);
      throw;
    }
  }
  // Gives a connection back; null for one that was lost.
  void Give(std::unique_ptr<pqxx::connection> connection) {
    {
      std::lock_guard lock(mutex_);
      if (connection && connection->is_open()) idle_.push_back(std::move(connection));
      else --open_;
    }
    returned_.notify_one();
  }

  // Runs `work` on a connection of the pool; a connection that was lost
  // (the database restarted) is made again once. A change whose commit was
  // lost on the way is not retried: it may have been committed.
  template <typename Work>
  std::invoke_result_t<Work, pqxx::connection&> Retried(Work work) {
    for (int attempt = 0;; ++attempt) {
      std::unique_ptr<pqxx::connection> connection;
      try {
        connection = Borrow();
        auto result = work(*connection);
        Give(std::move(connection));
        return result;
      } catch (const pqxx::in_doubt_error& e) {
        Give(nullptr);
        throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        Give(nullptr);
        if (attempt > 0) throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
      } catch (const pqxx::failure& e) {
        Give(std::move(connection));
        throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
      }
    }
  }

  std::string address_;
  size_t size_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  size_t open_ = 1;
};

}  // namespace

std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& address, size_t connections) {
  try {
    return std::make_unique<PostgresStore>(address, connections);
  } catch (const pqxx::failure& e) {
    throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
  }
}

}  // namespace vq::board
