// Verifying the committed recordings of whole games: every pass, every
// tone request (on the virtual clock), the fingerprints at the end. The
// whole game to GAME OVER holds both strikes and collapses, some 45 s of
// tones in real time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/headless/headless_machine.h"
#include "record/replay.h"

namespace {

std::string DemoDirectory(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../demos/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_VerifyDemo(benchmark::State& state, const std::string& name) {
  const std::string dir = DemoDirectory(name);
  vq::host::MemoryFileSystem files;
  files.Add("quoda", ReadFile(dir + "/quoda"));
  for (auto _ : state) {
    const vq::record::Verdict verdict = vq::record::VerifyRecording(dir + "/game.rec", files);
    if (verdict.status != vq::record::kMatchStatus) state.SkipWithError(verdict.line.c_str());
    benchmark::DoNotOptimize(verdict.status);
  }
}
BENCHMARK_CAPTURE(BM_VerifyDemo, whole_game, std::string("whole-game"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyDemo, many_hits, std::string("many-hits"))->Unit(benchmark::kMillisecond);

}  // namespace
