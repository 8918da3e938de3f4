// One whole pulse of the largest burst: red, yellow and black discs of radius
// 40, 42 and 43, each a circle filled from its centre.
#include <benchmark/benchmark.h>

#include "host/headless/headless_machine.h"
#include "platform/platform.h"

namespace {

void BM_LargestBurstPulse(benchmark::State& state) {
  vq::host::HeadlessMachine machine;
  vq::PlatformOptions options;
  options.passes_per_second = 0;
  vq::Platform platform(machine, options);
  platform.EnterGraphicsMode();
  const struct {
    int radius;
    int colour;
  } discs[] = {{40, 4}, {42, 14}, {43, 0}};
  for (auto _ : state) {
    for (const auto& disc : discs) {
      platform.DrawCircle(320, 170, disc.radius, disc.colour);
      platform.FloodFill(320, 170, disc.colour, disc.colour);
    }
  }
  benchmark::DoNotOptimize(machine.display().Pixel(320, 170));
}
BENCHMARK(BM_LargestBurstPulse);

}  // namespace
