// Drawing the game's icon: the window draws it at 64 pixels each time it
// opens, the icon tool at every size a desktop asks for.
#include <benchmark/benchmark.h>

#include "art/icon.h"

namespace {

void BM_DrawIcon(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    vq::IconImage icon = vq::DrawIcon(size);
    benchmark::DoNotOptimize(icon.rgba.data());
  }
}
BENCHMARK(BM_DrawIcon)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
