/*
 * Posts a recorded game to a board over HTTP and turns whatever comes back into one status and one
 * line. SubmitGame reads the file and splits the board's address before it opens any connection,
 * so local mistakes cost no network traffic. The HTTP status alone picks the verdict; the JSON
 * body only supplies words for the line. Text from the command line or the board is escaped before
 * it is shown.
 */
#include "app/submit_command.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/submitted_games.h"
#include "host/terminal_text.h"

namespace vq {
namespace {

using record::Verdict;

// What a board takes at most.
constexpr size_t kLargestSubmission = 64 * 1024;

// `prefix` is empty or starts with '/', and never ends with one, so "/api/games" can be appended
// directly.
struct BoardAddress {
  std::string origin;  // "http://host:port"
  std::string prefix;  // the path the board's interface is under, "" at the root
};

// A board's address as its server tells it ("http://127.0.0.1:8080/board.html")
// or as the root of its site, under a path or not.
std::optional<BoardAddress> ParseBoard(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const std::string scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const size_t path_start = url.find('/', scheme_end + 3);
  BoardAddress address{url.substr(0, path_start), path_start == std::string::npos ? "" : url.substr(path_start)};
  if (address.origin.size() == scheme_end + 3) return std::nullopt;
  // The query or fragment goes first, or it would hide the ".html" ending tested next:
  // "/vq/board.html?x=1" becomes "/vq/board.html", then "/vq".
  if (const size_t query = address.prefix.find_first_of("?#"); query != std::string::npos)
    address.prefix.erase(query);
  if (address.prefix.ends_with(".html")) address.prefix.erase(address.prefix.find_last_of('/'));
  while (address.prefix.ends_with('/')) address.prefix.pop_back();
  return address;
}

// Returns the whole file, or nullopt with the reason in `problem`.
std::optional<std::string> ReadSmallFile(const std::string& path, std::string& problem) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  // One byte over the limit is asked for, so a file that is too large shows itself without being
  // read to its end.
  std::string bytes(kLargestSubmission + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the end and fail flags but not bad(), so only a real read
  // error stops here.
  if (file.bad()) {
    problem = "cannot be read";
    return std::nullopt;
  }
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (bytes.size() > kLargestSubmission) {
    problem = "larger than a board takes (64 KiB)";
    return std::nullopt;
  }
  return bytes;
}

// A word of the board's answer, as text for the terminal.
std::string Field(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object() || !answer.contains(key)) return "";
  const nlohmann::json& value = answer[key];
  return host::Escaped(value.is_string() ? value.get<std::string>() : value.dump());
}

}  // namespace

Verdict SubmitGame(const std::string& path, const std::string& board, const std::string& name,
                   const std::string& kept) {
  // For messages only; the file is opened and noted by the unescaped `path`.
  const std::string shown = host::Escaped(path);
  std::string problem;
  const std::optional<std::string> recording = ReadSmallFile(path, problem);
  if (!recording) return {record::kBadFileStatus, shown + ": " + problem};
  const std::optional<BoardAddress> address = ParseBoard(board);
  if (!address)
    return {record::kBadFileStatus, host::Escaped(board) + ": not a board's address (http://HOST:PORT/)"};

  httplib::Client client(address->origin);
  client.set_connection_timeout(10, 0);
  // The board may have others' games to verify first.
  client.set_read_timeout(120, 0);
  client.set_write_timeout(30, 0);
  // The name is encoded so that a space or '&' in it cannot break the query.
  const std::string target = address->prefix + "/api/games?name=" + httplib::detail::encode_query_param(name);
  const httplib::Result result = client.Post(target.c_str(), *recording, "text/plain");
  // No response arrived at all, so there is no status to read below.
  if (!result)
    return {record::kBadFileStatus, shown + ": cannot reach the board at " + host::Escaped(board) + ": " +
                                        httplib::to_string(result.error())};
  // With exceptions off, a body that is not JSON gives a discarded value, for which Field returns
  // "".
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  const std::string id = Field(answer, "id"), rank = Field(answer, "rank");
  // Both statuses mean the board has the game, so a repeat submission also restores a lost note.
  // The result is ignored: a failed note does not change the verdict.
  if (result->status == 201 || result->status == 409) NoteSubmitted(kept, path, board, id);
  switch (result->status) {
    case 201:
      return {record::kMatchStatus, shown + ": on the board at rank " + rank + ", id " + id};
    case 409:
      return {record::kDiffersStatus, shown + ": already on the board, id " + id + " (rank " + rank + ")"};
    case 422: {
      // The board calls the game "recording"; here it is the file.
      std::string verdict = Field(answer, "verdict");
      // Only the leading word is cut, so "recording: too short" ends the line as "does not count
      // on the board: too short".
      if (verdict.starts_with("recording")) verdict.erase(0, std::strlen("recording"));
      return {record::kDiffersStatus, shown + ": does not count on the board" + verdict};
    }
    case 429:
      return {record::kBadFileStatus,
              shown + ": the board takes no more games from here for now; try again in " +
                  host::Escaped(result->get_header_value("Retry-After")) + " s"};
    // Any other status is shown as its number, followed by the board's "error" when it gave one.
    default: {
      const std::string error = Field(answer, "error");
      return {record::kBadFileStatus, shown + ": the board answered " + std::to_string(result->status) +
                                          (error.empty() ? "" : ": " + error)};
    }
  }
}

}  // namespace vq
