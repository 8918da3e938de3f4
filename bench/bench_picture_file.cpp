// Reading and painting the title picture: the whole committed picture file,
// and a long run of numbers through the reader alone.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/game.h"
#include "host/headless/headless_machine.h"

namespace {

std::string CommittedPicture() {
  // The build names this source by its full path; the picture lies beside it.
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/../data/quoda", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_PaintTitlePicture(benchmark::State& state) {
  const std::string picture = CommittedPicture();
  for (auto _ : state) {
    vq::host::HeadlessMachine machine;
    machine.files().Add("quoda", picture);
    vq::Platform platform(machine, {.passes_per_second = 0, .dump_screen_path = {}});
    vq::Game game{platform, vq::GameState{}};
    platform.EnterGraphicsMode();
    vq::PaintTitlePicture(game);
    benchmark::DoNotOptimize(machine.display().pixels().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_PaintTitlePicture)->Unit(benchmark::kMillisecond);

void BM_ReadNumbers(benchmark::State& state) {
  std::string file;
  for (int i = 0; i < 24337; ++i) file += std::to_string(i % 16) + (i % 208 == 207 ? "\r\n" : " ");
  file += "666\r\n";
  for (auto _ : state) {
    vq::host::MemoryFileSystem files;
    files.Add("quoda", file);
    vq::PictureFiles reader(files);
    reader.OpenPictureFile("i", 1, "quoda");
    while (reader.ReadNumber(1).value() != 666) {
    }
  }
  state.SetItemsProcessed(state.iterations() * 24338);
}
BENCHMARK(BM_ReadNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
