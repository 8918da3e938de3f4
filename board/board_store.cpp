/*
 * Chooses the database behind the board by how its address begins, and writes the present time in
 * UTC as the text the board uses for dates.
 */
#include "board/board_store.h"

#include <ctime>

namespace vq::board {

std::unique_ptr<BoardStore> OpenStore(const std::string& where, size_t connections) {
  if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
    return OpenPostgresStore(where, connections);
  return OpenSqliteStore(where);
}

std::string DateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace vq::board
