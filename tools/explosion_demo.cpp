// Shows and sounds the game's bursts in a window: a shot's burst of 20 pulses
// over open sky, then a tower strike's burst of 90 against a grey tower.
// Any key moves on; Escape or closing the window ends it.
//
//   explosion_demo [--mute] [--shot-only]
#include <cstdio>
#include <string_view>

#include "game/game.h"
#include "host/sdl/sdl_machine.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "tools/tool_arguments.h"

namespace {

constexpr int kGrey = 7;

void WaitForKey(vq::Platform& p) {
  while (true) {
    const vq::KeyString key = p.PollKey();
    if (key.size() == 1 && key[0] == 27) p.EndProgram();
    if (!key.empty()) return;
    p.WhileWaiting();
  }
}

void ShowBursts(vq::Platform& p, bool shot_only) {
  vq::Game game{p, {}};
  p.ClearScreen();
  p.EnterGraphicsMode();
  p.PrintText("A shot hits: 20 pulses, spread 20");
  vq::ExplosionEffect(game, 200, 150, 20, 20);
  p.SetTextCursor(2, 1);
  p.PrintText("Any key: a tower strike. Escape: end.");
  WaitForKey(p);
  if (shot_only) return;

  p.ClearScreen();
  p.FillBox(265, 120, 300, 319, kGrey);  // a tower to be struck at its edge
  p.PrintText("A plane strikes a tower: 90 pulses, spread 40");
  vq::ExplosionEffect(game, 265, 170, 90, 40);
  p.SetTextCursor(2, 1);
  p.PrintText("Any key: end.");
  WaitForKey(p);
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "explosion_demo",
      .description = "Shows and sounds a shot's burst and a tower strike's burst in the window.\n",
      .switches = {{"--mute", "no sound"}, {"--shot-only", "only the shot's burst"}}};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  vq::host::SdlMachineOptions machine_options;
  machine_options.mute = arguments->Has("--mute");
  const bool shot_only = arguments->Has("--shot-only");
  vq::host::SdlMachine machine(machine_options);
  vq::Platform platform(machine);
  return machine.Run([&] {
    return vq::RunUntilEnd(platform, [&] {
      ShowBursts(platform, shot_only);
      platform.EndProgram();
    });
  });
}
