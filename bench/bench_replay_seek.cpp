// A jump in a steered replay to the end of the longest demo: the game run
// again from its start, unseen, to the last pass, and the picture handed to
// the machine standing for the window; with the map of the game (its hits
// and strikes) made once before, as a replay in the window does at its start.
#include <benchmark/benchmark.h>

#include <string>

#include "demo_files.h"
#include "host/headless/headless_machine.h"
#include "record/replay_controls.h"

namespace {

using vq::bench::DemoDirectory;
using vq::bench::ReadFile;

struct Demo {
  explicit Demo(const std::string& name) {
    const std::string dir = DemoDirectory(name);
    picture = ReadFile(dir + "/quoda");
    auto read = vq::record::ReadRecording(dir + "/game.rec");
    recording = std::get<vq::record::Recording>(std::move(read));
  }
  vq::record::Recording recording;
  std::string picture;
};

// From the replay's start, the end at once: Escape waits at the target.
void BM_SeekToTheEnd(benchmark::State& state, const std::string& name) {
  const Demo demo(name);
  const uint64_t end = demo.recording.closing->passes;
  for (auto _ : state) {
    vq::host::HeadlessMachine machine;
    machine.files().Add("quoda", demo.picture);
    machine.keyboard().Press({27, 1});
    const vq::record::ReplayOutcome outcome =
        vq::record::ReplaySteered(demo.recording, machine, {}, false, {.from = end, .show = {}});
    if (outcome.found.passes + 1 < end) state.SkipWithError("did not reach the end");
    benchmark::DoNotOptimize(outcome.found.passes);
  }
  state.counters["passes"] = static_cast<double>(end);
}
BENCHMARK_CAPTURE(BM_SeekToTheEnd, many_hits, std::string("many-hits"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekToTheEnd, whole_game, std::string("whole-game"))->Unit(benchmark::kMillisecond);

// The map alone: the passes, hits and strikes of the whole game, and its time.
void BM_MapReplay(benchmark::State& state, const std::string& name) {
  const Demo demo(name);
  vq::host::MemoryFileSystem files;
  files.Add("quoda", demo.picture);
  for (auto _ : state) benchmark::DoNotOptimize(vq::record::MapReplay(demo.recording, files, 1750).passes);
}
BENCHMARK_CAPTURE(BM_MapReplay, many_hits, std::string("many-hits"))->Unit(benchmark::kMillisecond);

}  // namespace
