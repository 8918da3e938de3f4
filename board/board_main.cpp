// vorquoda-board: the score board's server. Its games count only when they
// replay exactly, and were played live at the pace with the title picture
// that ships with the game.
//
//   vorquoda-board --data DIR | --database postgresql://...
//                  [--host 127.0.0.1] [--port 8080] [--site DIR] [--picture FILE]
//                  [--rate PER_MINUTE] [--burst N] [--workers N] [--time-limit MS]
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board_service.h"
#include "board/board_store.h"
#include "board/verifier_pool.h"
#include "host/posix/installed_data.h"
#include "record/recording.h"

namespace {

constexpr const char* kUsage =
    "Usage: vorquoda-board --data DIR | --database postgresql://...\n"
    "                      [--host ADDRESS] [--port N] [--site DIR] [--picture FILE]\n"
    "                      [--rate PER_MINUTE] [--burst N] [--workers N] [--time-limit MS]\n"
    "\n"
    "  --data DIR         keep the board in DIR/board.sqlite\n"
    "  --database URL     keep the board in this PostgreSQL database instead\n"
    "  --host ADDRESS     the address to listen on (127.0.0.1)\n"
    "  --port N           the port (8080; 0 for a free one)\n"
    "  --site DIR         serve the page's site from DIR, the board's page among it\n"
    "  --picture FILE     the title picture games must be played with (the installed one)\n"
    "  --rate PER_MINUTE  submissions an address may make a minute (30)\n"
    "  --burst N          and at once (10)\n"
    "  --workers N        games verified at once (the cores)\n"
    "  --time-limit MS    the longest one verification may take (10000)\n";

// The usage text quotes these defaults, so the two must change together. A `workers` of 0 means
// not given, since --workers accepts only 1 and up.
struct BoardOptions {
  std::string data, database, host = "127.0.0.1", site, picture;
  int port = 8080;
  double rate = 30, burst = 10;
  int workers = 0, time_limit = 10000;
};

// Takes the whole of `text` or nothing: from_chars stops at the first character it cannot use, so
// "80x" leaves `end` short and is refused, as are an empty value and one too large for the type.
template <typename Number>
bool Parse(std::string_view text, Number& value, Number least) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= least;
}

// The options, or a line saying what is wrong.
std::string ParseArguments(const std::vector<std::string_view>& arguments, BoardOptions& o) {
  // Options go in pairs, and what follows an option is its value whatever it looks like: "--data
  // --port" sets the folder to "--port". An option standing last fails before its name is looked
  // at.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (i + 1 >= arguments.size()) return std::string(option) + " wants a value, or is no option";
    const std::string_view value = arguments[++i];
    bool good = true;
    if (option == "--data") o.data = value;
    else if (option == "--database") o.database = value;
    else if (option == "--host") o.host = value;
    else if (option == "--site") o.site = value;
    else if (option == "--picture") o.picture = value;
    else if (option == "--port") good = Parse(value, o.port, 0) && o.port < 65536;
    else if (option == "--rate") good = Parse(value, o.rate, 0.0);
    else if (option == "--burst") good = Parse(value, o.burst, 1.0);
    else if (option == "--workers") good = Parse(value, o.workers, 1);
    else if (option == "--time-limit") good = Parse(value, o.time_limit, 1);
    else return "unknown option " + std::string(option);
    if (!good) return std::string(option) + ": not a good value: '" + std::string(value) + "'";
  }
  // Equal when both are missing or both are given, and either is refused.
  if (o.data.empty() == o.database.empty()) return "give either --data DIR or --database postgresql://...";
  // OpenStore takes an address without one of these prefixes for a SQLite folder, so a mistyped
  // one is stopped here.
  if (!o.database.empty() && !o.database.starts_with("postgresql://") && !o.database.starts_with("postgres://"))
    return "--database wants a postgresql:// address";
  return "";
}

// readlink writes no closing zero, so the string is built from the length it returns. The result
// is empty when the link cannot be read, and main then gives up.
std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

// Returns the exit status, so that main can leave with `return Fail(...)`: 2 for a start that
// failed, while 1 means that serving failed.
int Fail(const std::string& line) {
  std::cerr << "vorquoda-board: " << line << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // The program is run again as its own verifier worker. This comes before ParseArguments, which
  // would call the option unknown.
  if (arguments.size() == 2 && arguments[0] == "--verify-worker")
    return vq::board::RunVerifyWorker(std::string(arguments[1]));
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  BoardOptions o;
  if (const std::string wrong = ParseArguments(arguments, o); !wrong.empty()) {
    std::cerr << "vorquoda-board: " << wrong << "\n\n" << kUsage;
    return 2;
  }
  if (o.picture.empty()) {
    const std::string installed = vq::host::InstalledDataDirectory();
    if (installed.empty()) return Fail("no installed data here: give the title picture with --picture FILE");
    o.picture = installed + "/" + std::string(vq::record::kPictureFile);
  }
  if (::access(o.picture.c_str(), R_OK) != 0) return Fail(o.picture + ": cannot read the title picture");
  const std::string program = ThisProgram();
  if (program.empty()) return Fail("cannot find this program to run its verifiers");
  // hardware_concurrency may return 0 when it cannot tell, and the board still needs one worker.
  const int workers = o.workers > 0 ? o.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  // The signals that end the server are taken by a thread of their own;
  // a worker's pipe closed early is an error, not an end.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  // Blocked before the threads below start, because a new thread inherits the mask. A signal that
  // comes early stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  std::unique_ptr<vq::board::BoardStore> store;
  try {
    // A connection for each verifier's game to store and a few for reading.
    store = vq::board::OpenStore(o.data.empty() ? o.database : o.data, static_cast<size_t>(std::min(workers + 4, 32)));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  vq::board::VerifierPool verifier(program, o.picture, workers, std::chrono::milliseconds(o.time_limit));
  vq::board::ServiceOptions service_options;
  service_options.site = o.site;
  // A submission holds its thread while its game is verified, so more threads than workers leave
  // some for reading: 4 workers make 24 threads.
  service_options.threads = 4 * workers + 8;
  service_options.submissions_per_minute = o.rate;
  service_options.burst = o.burst;
  vq::board::BoardService service(*store, verifier, service_options);
  // With port 0 the system chooses, so the address printed below uses the port returned. Failing
  // here needs no join, as the stopper thread does not exist yet.
  const int port = service.Bind(o.host, o.port);
  if (port < 0) return Fail("cannot listen on " + o.host + " port " + std::to_string(o.port));
  // An IPv6 address has colons of its own and needs brackets before the port: ::1 becomes [::1].
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  std::cout << "The board is at http://" << host << ":" << port << "/" << (o.site.empty() ? "" : "board.html")
            << " (" << (o.data.empty() ? "PostgreSQL" : "SQLite in " + o.data) << ")" << std::endl;

  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&ending, &signal_number);
    service.Stop();
  });
  const bool served = service.Serve();
  // Served to its end by a signal, or failed: either way the thread that
  // waits for one is let go.
  ::kill(::getpid(), SIGTERM);
  // Joined before main returns, as the thread uses `ending` and `service` by reference. If a
  // signal had already ended the serving, the SIGTERM just sent stays blocked and pending.
  stopper.join();
  return served ? 0 : 1;
}
