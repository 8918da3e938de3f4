// How long the built game takes to tell the hall of fame (--scores) of a
// full folder of kept games: with no index (every game replayed), with the
// index fresh, and with one game changed since. The games are the committed
// recorded games, kept again and again under names and times of their own.
//
//   bench_kept_scores [GAMES]    (default 500)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kDemos[] = {"whole-game", "many-hits", "escape-in-burst", "v2-live-with-a-pause",
                              "v2-at-speed-100", "v2-piped-whole-game", "v2-stopped-and-paused"};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Seconds for one run of `command`, which must succeed.
double Timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_kept_scores: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 500;
  char pattern[] = "/tmp/bench_kept_scores_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  const std::string folder = home + "/vorquoda/games";
  fs::create_directories(folder);
  uint64_t bytes = 0;
  for (int i = 0; i < games; ++i) {
    const std::string text = Read(std::string(VQ_SOURCE_DIR "/demos/") + kDemos[i % std::size(kDemos)] + "/game.rec");
    char name[64];
    std::snprintf(name, sizeof name, "2026-01-01_00-00-00-%d.rec", i + 1);
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
    bytes += text.size();
  }
  const std::string scores = "cd '" VQ_SOURCE_DIR "/data' && XDG_DATA_HOME='" + home + "' '" VQ_BINARY
                             "' --scores > /dev/null";
  std::printf("%d kept games, %.1f KiB\n", games, static_cast<double>(bytes) / 1024);
  std::printf("--scores with no index (every game replayed): %.3f s\n", Timed(scores));
  double fresh = 1e9;
  for (int i = 0; i < 5; ++i) fresh = std::min(fresh, Timed(scores));
  std::printf("--scores with the index fresh (best of 5):    %.3f s\n", fresh);
  std::ofstream(folder + "/2026-01-01_00-00-00-1.rec", std::ios::app) << "\n";
  std::printf("--scores with one game changed:               %.3f s\n", Timed(scores));
  std::printf("index: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(folder + "/index")));
  fs::remove_all(home);
  return 0;
}
