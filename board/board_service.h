// The board's HTTP interface:
//
//   POST /api/games?name=NAME   the body is the recording's bytes (at most
//                               64 KiB); 201 {"id", "rank"}, 422 {"verdict"},
//                               409 {"id", "rank"}, 413, 429, 400 for a bad name
//   GET /api/scores?limit=N&offset=M
//                               {"total", "scores": [{"rank", "id", "name",
//                               "score", "passes", "time_played", "date"}]}
//   GET /api/games/ID           the recording, as it was submitted
//
// and the site's files from a folder, the board's page among them. Every
// error's body is JSON too: {"error": "..."}.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "board/board_store.h"
#include "board/token_bucket.h"
#include "board/verifier_pool.h"

namespace httplib {
class Server;
}

namespace vq::board {

inline constexpr size_t kLargestRecording = 64 * 1024;
inline constexpr size_t kLongestName = 16;
inline constexpr int64_t kLargestPage = 1000;

struct ServiceOptions {
  std::string site;  // the folder of the site's files; none when empty
  int threads = 16;  // connections served at once; the others wait
  double submissions_per_minute = 30;
  double burst = 10;
};

// Why `name` is not a player's name, if it is not: 1 to 16 printable
// characters of ASCII, not all spaces.
std::optional<std::string> RefusedName(const std::string& name);

class BoardService {
 public:
  BoardService(BoardStore& store, VerifierPool& verifier, const ServiceOptions& options);
  ~BoardService();
  // Binds to `host` and `port` (0: a free one); the port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop.
  bool Serve();
  void Stop();

 private:
  void Route();
  // How many games the board holds: counted at most once a second, and
  // again after a game is added here.
  int64_t Total();

  BoardStore& store_;
  VerifierPool& verifier_;
  ServiceOptions options_;
  TokenBuckets buckets_;
  std::mutex total_mutex_;
  std::optional<std::pair<int64_t, std::chrono::steady_clock::time_point>> total_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace vq::board
