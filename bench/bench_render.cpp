// Rendering the whole-game demo with the built game: for each kind of
// output, how many times faster than real time it is made (the game's time
// over the time the render took) and how large the file is.
//
//   bench_render [SUFFIX...]   (default: .mkv .mp4; also .webm, .wav)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs `command`, giving its standard output; its status in `status`.
std::string Output(const std::string& command, int& status) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> suffixes(argv + 1, argv + argc);
  if (suffixes.empty()) suffixes = {".mkv", ".mp4"};
  const std::string demo = VQ_SOURCE_DIR "/demos/whole-game";
  char folder[] = "/tmp/bench-render-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::printf("the whole-game demo rendered at the default size (1280 x 1050, 60 frames a second)\n");
  for (const std::string& suffix : suffixes) {
    const std::string output = std::string(folder) + "/whole" + suffix;
    const auto began = std::chrono::steady_clock::now();
    int status = -1;
    const std::string said =
        Output("cd '" + demo + "' && '" VQ_BINARY "' --render game.rec --output '" + output + "'", status);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // "NAME: 72.88 s of the game, ..."
    const size_t at = said.find(": ");
    const double game = at == std::string::npos ? 0 : std::atof(said.c_str() + at + 2);
    if (status != 0 || game <= 0) {
      std::printf("%-6s failed (status %d)\n", suffix.c_str(), status);
      continue;
    }
    const double bytes = static_cast<double>(fs::file_size(output));
    std::printf("%-6s %.2f s of the game in %.2f s: %.1f times faster than real time; %.2f MB (%.0f kbit/s)\n",
                suffix.c_str(), game, took, game / took, bytes / 1e6, bytes * 8 / game / 1000);
    fs::remove(output);
  }
  fs::remove_all(folder);
  return 0;
}
