// Verifying the committed recordings of whole games: every pass, every
// tone request (on the virtual clock), the fingerprints at the end. The
// whole game to GAME OVER holds both strikes and collapses, some 45 s of
// tones in real time.
#include <benchmark/benchmark.h>

#include <string>

#include "demo_files.h"
#include "host/headless/headless_machine.h"
#include "record/replay.h"

namespace {

using vq::bench::DemoDirectory;
using vq::bench::ReadFile;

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
