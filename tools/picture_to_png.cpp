// Shows a title picture file as the title screen paints it: the file goes
// through the game's own reader and drawing on the headless machine, and
// the screen is written as a 640 x 350 PNG.
//
//   picture_to_png [--with-text] quoda screen.png
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/headless/headless_machine.h"
#include "host/posix/png_writer.h"
#include "platform/program_end.h"
#include "tools/tool_arguments.h"

namespace {

// A picture file is about 70 kB; anything far beyond is not one.
constexpr std::streamoff kLargestFile = std::streamoff{256} << 20;

bool ReadFile(const char* path, std::string& contents) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestFile) return false;
  contents.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(contents.data(), size));
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "picture_to_png",
      .operands = "picture-file screen.png",
      .description = "Paints a picture file as the title screen does and writes the screen as a PNG.\n",
      .switches = {{"--with-text", "the title's text over the picture too"}},
      .fewest_operands = 2,
      .most_operands = 2};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const bool with_text = arguments->Has("--with-text");
  const char* paths[] = {arguments->operands[0].c_str(), arguments->operands[1].c_str()};

  std::string contents;
  if (!ReadFile(paths[0], contents)) {
    std::fprintf(stderr, "picture_to_png: %s: cannot read it (or larger than 256 MB)\n", paths[0]);
    return 1;
  }
  vq::host::HeadlessMachine machine;
  machine.files().Add("quoda", std::move(contents));
  vq::Platform platform(machine, {.passes_per_second = 0, .dump_screen_path = {}});
  vq::Game game{platform, vq::GameState{}};
  try {
    platform.ClearScreen();
    platform.EnterGraphicsMode();
    vq::PaintTitlePicture(game);
    if (with_text) vq::PrintInstructions(game);
  } catch (const vq::FatalErrorSignal& failure) {
    std::fprintf(stderr, "picture_to_png: %s: %s\n", paths[0], vq::ReportLine(failure).c_str());
    return 1;
  }
  std::string error;
  if (!vq::WriteIndexedPng(paths[1], machine.display().pixels().data(), vq::kScreenWidth,
                           vq::kScreenHeight, error)) {
    std::fprintf(stderr, "picture_to_png: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
