#include "board/board_service.h"

// Connections that wait for a thread queue up in the kernel; beyond this
// many, it refuses them.
#define CPPHTTPLIB_LISTEN_BACKLOG 256
#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <nlohmann/json.hpp>
#include <thread>

#include "record/recording.h"

namespace vq::board {
namespace {

using nlohmann::json;

// The server's threads, a fixed number of them, and a short queue of
// connections accepted but not yet served. When the queue is full, the
// accepting thread waits for room, so that the connections beyond it wait
// in the kernel's queue instead of in memory.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(size_t threads, size_t queued) : queued_(queued) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> job) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < queued_ || stopping_; });
    jobs_.push_back(std::move(job));
    ready_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      room_.notify_one();
      job();
    }
  }

  size_t queued_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Names are the players' own: JSON keeps them text, whatever they hold.
  res.set_content(body.dump(-1, ' ', true, json::error_handler_t::replace), "application/json");
}

void Error(httplib::Response& res, int status, const std::string& what) { Answer(res, status, {{"error", what}}); }

// A whole number of the query, within [least, most], or `otherwise` when
// it is not given; nullopt when it is given and is not such a number.
std::optional<int64_t> Number(const httplib::Request& req, const char* key, int64_t otherwise, int64_t least,
                              int64_t most) {
  if (!req.has_param(key)) return otherwise;
  const std::string text = req.get_param_value(key);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) return std::nullopt;
  return value;
}

// The score of a closing record as a number: the game's scores are whole.
std::optional<int64_t> ScoreOf(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fingerprint of a game's events: the same keys at the same points,
// and the same end, make the same game, whenever they came. (Times differ
// by a millisecond or two and the game is the same: so a copy with its
// times nudged stands on the board no more than once.)
std::string EventsFingerprint(const record::Recording& recording) {
  record::Fingerprint events;
  for (record::Event event : recording.events) {
    if (event.only_times()) continue;
    event.time.reset();
    events.Add(record::EventLine(event));
    events.Add("\n");
  }
  if (recording.closing) {
    record::Closing closing = *recording.closing;
    closing.time.reset();
    events.Add(record::ClosingLine(closing));
  }
  return record::HexOf(events.value()) + "-" + std::to_string(events.bytes());
}

json EntryJson(const RankedEntry& entry) {
  return {{"rank", entry.rank},       {"id", entry.id},
          {"name", entry.name},       {"score", entry.score},
          {"passes", entry.passes},   {"time_played", entry.time_played},
          {"date", entry.date}};
}

}  // namespace

std::optional<std::string> RefusedName(const std::string& name) {
  if (name.empty()) return "a name is wanted (name=...)";
  if (name.size() > kLongestName) return "a name is at most 16 characters";
  bool blank = true;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7e) return "a name is printable characters of ASCII";
    if (c != ' ') blank = false;
  }
  if (blank) return "a name is more than spaces";
  return std::nullopt;
}

BoardService::BoardService(BoardStore& store, VerifierPool& verifier, const ServiceOptions& options)
    : store_(store),
      verifier_(verifier),
      options_(options),
      buckets_(options.submissions_per_minute, options.burst),
      server_(std::make_unique<httplib::Server>()) {
  const size_t threads = static_cast<size_t>(std::max(2, options_.threads));
  server_->new_task_queue = [threads] { return new BoundedPool(threads, threads); };
  // A slow client is let go: it has these long for each read and write,
  // and an idle connection kept alive is closed soon.
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  server_->set_keep_alive_timeout(2);
  server_->set_keep_alive_max_count(100);
  server_->set_payload_max_length(kLargestRecording);
  // An answer's head and body go out at once, not a delayed ACK apart.
  server_->set_tcp_nodelay(true);
  Route();
}

BoardService::~BoardService() = default;

int64_t BoardService::Total() {
  std::lock_guard lock(total_mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!total_ || now - total_->second > std::chrono::seconds(1)) total_.emplace(store_.Count(), now);
  return total_->first;
}

int BoardService::Bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

bool BoardService::Serve() { return server_->listen_after_bind(); }

void BoardService::Stop() { server_->stop(); }

void BoardService::Route() {
  server_->set_default_headers({{"X-Content-Type-Options", "nosniff"}});

  server_->Post("/api/games", [this](const httplib::Request& req, httplib::Response& res) {
    if (!buckets_.Take(req.remote_addr)) {
      res.set_header("Retry-After", std::to_string(buckets_.SecondsToWait(req.remote_addr)));
      return Error(res, 429, "too many submissions from this address: try again later");
    }
    if (req.body.size() > kLargestRecording) return Error(res, 413, "a recording is at most 64 KiB");
    const std::string name = req.get_param_value("name");
    if (const std::optional<std::string> refused = RefusedName(name)) return Error(res, 400, *refused);
    const Verification verified = verifier_.Verify(req.body);
    if (verified.outcome == Verification::Outcome::Failed) return Error(res, 503, verified.line);
    if (verified.outcome != Verification::Outcome::Counts) return Answer(res, 422, {{"verdict", verified.line}});
    // It verified, so it reads, and it has its closing record.
    auto parsed = record::ParseRecording(req.body);
    const record::Recording* recording = std::get_if<record::Recording>(&parsed);
    const std::optional<int64_t> score =
        recording && recording->closing ? ScoreOf(recording->closing->score) : std::nullopt;
    if (!score) return Answer(res, 422, {{"verdict", "recording: its score is not a whole number"}});
    NewEntry entry{name,
                   *score,
                   static_cast<int64_t>(recording->closing->passes),
                   static_cast<int64_t>(recording->closing->time.value_or(0)),
                   EventsFingerprint(*recording),
                   req.body};
    try {
      const AddResult added = store_.Add(entry);
      if (added.added) {
        std::lock_guard lock(total_mutex_);
        total_.reset();
      }
      Answer(res, added.added ? 201 : 409, {{"id", added.id}, {"rank", added.rank}});
      if (added.added) res.set_header("Location", "/api/games/" + std::to_string(added.id));
    } catch (const std::exception& e) {
      Error(res, 503, "the board cannot take it now");
    }
  });

  server_->Get("/api/scores", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<int64_t> limit = Number(req, "limit", 100, 1, kLargestPage);
    const std::optional<int64_t> offset = Number(req, "offset", 0, 0, std::numeric_limits<int64_t>::max() / 2);
    if (!limit || !offset) return Error(res, 400, "limit is 1 to 1000 and offset 0 or more");
    try {
      json scores = json::array();
      for (const RankedEntry& entry : store_.Scores(*limit, *offset)) scores.push_back(EntryJson(entry));
      Answer(res, 200, {{"total", Total()}, {"scores", std::move(scores)}});
    } catch (const std::exception& e) {
      Error(res, 503, "the board cannot be read now");
    }
  });

  server_->Get(R"(/api/games/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    try {
      const std::optional<std::string> recording = store_.Recording(std::stoll(req.matches[1].str()));
      if (!recording) return Error(res, 404, "no such game on the board");
      res.set_header("Cache-Control", "public, max-age=86400, immutable");
      res.set_content(*recording, "text/plain; charset=utf-8");
    } catch (const std::exception& e) {
      Error(res, 503, "the board cannot be read now");
    }
  });

  if (!options_.site.empty()) server_->set_mount_point("/", options_.site);

  // What httplib answers by itself (a body too large, no such page) says
  // so in JSON too.
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) return Error(res, 413, "a recording is at most 64 KiB");
    Error(res, res.status, res.status == 404 ? "no such page" : "refused");
  });
}

}  // namespace vq::board
