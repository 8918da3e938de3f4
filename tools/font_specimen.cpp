// Draws every character of the game's font, and a few lines as the game
// prints them, through the real text code on a machine in memory, and writes
// the result as a PNG.
//
//   font_specimen [output.png]     (default: font_specimen.png)
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/headless_machine.h"
#include "host/posix/png_writer.h"
#include "platform/errors.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "tools/tool_arguments.h"

namespace {

constexpr int kRowsShown = 13;

void DrawSpecimen(vq::Platform& platform) {
  platform.EnterGraphicsMode();
  // Every glyph with a blank on each side, so that each shape stands alone.
  std::string spaced;
  for (int c = ' '; c <= '~'; ++c) spaced += std::string(1, static_cast<char>(c)) + " ";
  platform.SetTextCursor(1, 1);
  platform.PrintText(spaced);
  // The same run packed tight, to see how neighbours meet.
  std::string packed;
  for (int c = ' '; c <= '~'; ++c) packed += static_cast<char>(c);
  platform.SetTextCursor(5, 1);
  platform.PrintText(packed);
  const char* samples[] = {
      "SCORE: 50  G A M E  O V E R",
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG. 0123456789",
      "The quick brown fox jumps over the lazy dog; (glyphs) <keys> *:-",
      "PRESS <S> TO START, <ESC> TO QUIT.   8 = UP   2 = DOWN",
      "Jiggly pq gypsy: 1Il| 0OQ 5S 2Z 8B 6G 9g @#$%&",
  };
  int row = 8;
  for (const char* line : samples) {
    platform.SetTextCursor(row++, 1);
    platform.PrintText(line);
  }
  platform.SetTextCursor(row, 1);
  platform.PrintText("SCORE:");
  platform.PrintNumber(9999950);
  platform.PrintText("SCORE:");
  platform.PrintNumber(10000050);
}

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "font_specimen",
      .operands = "[output.png]",
      .description = "Writes the game's text characters as they appear on the screen to a PNG\n"
                     "(font_specimen.png when no name is given).\n",
      .fewest_operands = 0,
      .most_operands = 1};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const std::string path = arguments->operands.empty() ? "font_specimen.png" : arguments->operands[0];
  vq::host::HeadlessMachine machine;
  vq::Platform platform(machine);
  try {
    DrawSpecimen(platform);
  } catch (const vq::FatalErrorSignal& failure) {
    std::fprintf(stderr, "font_specimen: %s\n", std::string(vq::ErrorMessage(failure.code)).c_str());
    return 1;
  }
  std::string error;
  if (!vq::WriteIndexedPng(path, machine.display().pixels().data(), vq::kScreenWidth,
                           kRowsShown * vq::kGlyphHeight, error)) {
    std::fprintf(stderr, "font_specimen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
