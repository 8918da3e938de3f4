// The cost of one pass of the main loop with no key pressed: the score line,
// the sight and both planes erased, stepped and drawn.
#include <benchmark/benchmark.h>

#include "game/game.h"
#include "host/headless/headless_machine.h"

namespace vq {
namespace {

void BM_MainLoopPass(benchmark::State& state) {
  host::HeadlessMachine machine;
  PlatformOptions options;
  options.passes_per_second = 0;
  Platform platform(machine, options);
  Game game{platform, GameState{}};
  StartPlay(game);
  for (auto _ : state) {
    // Keep both planes in flight far from their towers.
    game.state.LeftPlane.X = 100;
    game.state.RightPlane.X = 500;
    RunInputHalf(game);
    RunDrawingHalf(game);
  }
}
BENCHMARK(BM_MainLoopPass);

}  // namespace
}  // namespace vq
