// The title screen: the picture from its file, the controls and the story
// over it, and the wait for the player to start or quit.
#include <string_view>

#include "game/game.h"

namespace vq {
namespace {

constexpr std::string_view PictureFile = "quoda";
constexpr int PictureFileNumber = 1;
// The value that ends the picture's list of colours.
constexpr int PictureSentinel = 666;

// The picture's cells are 3 x 3 pixels; a row ends once X passes 626, and
// every row after the first starts at X = 5.
constexpr int kCellStep = 3;
constexpr int kLastCellX = 626;
constexpr int kRowStartX = 5;

struct InstructionLine {
  int row;
  std::string_view text;
  bool line_end;
};

constexpr int kInstructionColumn = 8;
constexpr InstructionLine kInstructions[] = {
    {13, "                                                  CONTROLS:", false},
    {14, "                                                (NUM LOCK ON)", false},
    {16, "TRAVEL BACK TO THAT FATAL DAY; SEPT 11             TO MOVE    ", true},
    {17, "...ARMED WITH A ANTI-AIRCRAFT GUN...             7    8    9", true},
    {18, "  YOU MUST TRY TO SHOOTDOWN PLANES               4    *    6", true},
    {19, "  BEFORE THEY TARGET YOUR BELOVED                1    2    3", true},
    {20, "         WORLD TRADE CENTER.                       TO FIRE", true},
    {21, "            <S> TO START.                       - SPACE BAR -", true},
};

}  // namespace

void RunTitleScreen(Game& game) {
  Platform& p = game.platform;
  p.ClearScreen();
  p.EnterGraphicsMode();
  PaintTitlePicture(game);
  PrintInstructions(game);
  WaitForStartKey(game);
}

void PaintTitlePicture(Game& game) {
  Platform& p = game.platform;
  Point& cursor = game.state.PictureCursor;
  p.OpenPictureFile("i", PictureFileNumber, PictureFile);
  for (;;) {
    const Real colour = p.ReadNumber(PictureFileNumber);
    if (Wide(colour) == Wide(PictureSentinel)) break;  // the value as read, before rounding
    p.FillBox(Wide(cursor.X) - 1, Wide(cursor.Y) - 1, Wide(cursor.X) + 1, Wide(cursor.Y) + 1,
              p.RoundToInteger(colour));
    cursor.X = Wide(cursor.X) + kCellStep;
    if (cursor.X > kLastCellX) {
      cursor.X = kRowStartX;
      cursor.Y = Wide(cursor.Y) + kCellStep;
    }
  }
  p.ClosePictureFile(PictureFileNumber);
}

void PrintInstructions(Game& game) {
  Platform& p = game.platform;
  for (const InstructionLine& line : kInstructions) {
    p.SetTextCursor(line.row, kInstructionColumn);
    if (line.line_end) {
      p.PrintLine(line.text);
    } else {
      p.PrintText(line.text);
    }
  }
}

void WaitForStartKey(Game& game) {
  Platform& p = game.platform;
  for (;;) {
    const KeyString key = p.PollKey(KeyWait::Title);
    if (key.empty()) {
      p.WhileWaiting();
      continue;
    }
    if (key == EscapeKey) p.EndProgram();
    if (key == "s" || key == "S") return;
  }
}

}  // namespace vq
