// The score line, printed on every pass of the main loop: the cursor to the
// top left, "SCORE:", and the score.
#include <benchmark/benchmark.h>

#include "host/headless/headless_machine.h"
#include "platform/platform.h"

namespace {

void PrintScoreLine(vq::Platform& platform, vq::Real score) {
  platform.SetTextCursor(1, 1);
  platform.PrintText("SCORE:");
  platform.PrintNumber(score);
}

// The usual pass: the score has not changed since the last one.
void BM_ScoreLineUnchanged(benchmark::State& state) {
  vq::host::HeadlessMachine machine;
  vq::Platform platform(machine);
  platform.EnterGraphicsMode();
  for (auto _ : state) PrintScoreLine(platform, 1250);
}
BENCHMARK(BM_ScoreLineUnchanged);

// A pass right after a hit: the digits change.
void BM_ScoreLineAfterEachHit(benchmark::State& state) {
  vq::host::HeadlessMachine machine;
  vq::Platform platform(machine);
  platform.EnterGraphicsMode();
  vq::Real score = 0;
  for (auto _ : state) {
    score = score + 50;
    PrintScoreLine(platform, score);
  }
}
BENCHMARK(BM_ScoreLineAfterEachHit);

// A score in the scientific form.
void BM_ScoreLineScientific(benchmark::State& state) {
  vq::host::HeadlessMachine machine;
  vq::Platform platform(machine);
  platform.EnterGraphicsMode();
  for (auto _ : state) PrintScoreLine(platform, 10000050);
}
BENCHMARK(BM_ScoreLineScientific);

}  // namespace
