// Arbitrary bytes as the title picture file: through the real reader and the
// title screen's drawing on the headless machine, each input on a fresh
// machine, platform and game, with Escape as the only key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/game.h"
#include "host/headless/headless_machine.h"
#include "platform/program_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vq::host::HeadlessMachine machine;
  machine.end_when_keys_run_out = true;
  machine.files().Add("quoda", std::string(reinterpret_cast<const char*>(data), size));
  machine.keyboard().Type("\x1b");
  vq::Platform platform(machine, {.passes_per_second = 0, .dump_screen_path = {}});
  vq::Game game{platform, vq::GameState{}};
  const int status = vq::RunUntilEnd(platform, [&] { vq::RunTitleScreen(game); });
  // Escape after the picture, or a fatal report: nothing else.
  if (status != 0 && status != 255) __builtin_trap();
  if (machine.files().open_files() != 0 || machine.display().IsOpen()) __builtin_trap();
  return 0;
}
