// The title screen: the picture's cells, the instruction block and the keys.
#include <gtest/gtest.h>

#include <chrono>

#include "game/game.h"
#include "test_support.h"

namespace vq::testing {
namespace {

std::string Cells(int count, int colour) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(colour) + " ";
  return s;
}

class TitleScreenTest : public ::testing::Test {
 protected:
  void Paint(const std::string& picture) {
    rig.machine.files().Add("quoda", picture);
    rig.platform.EnterGraphicsMode();
    PaintTitlePicture(game);
  }
  // Every pixel of the box (both corners included) has the colour.
  ::testing::AssertionResult BoxIs(int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (rig.Pixel(x, y) != colour)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << int(rig.Pixel(x, y)) << ", not " << colour;
    return ::testing::AssertionSuccess();
  }

  Rig rig;
  Game game{rig.platform, GameState{}};
};

TEST_F(TitleScreenTest, FirstRowHas209CellsAndLaterRowsStartAtFive) {
  Paint(Cells(208, 9) + "4\r\n" + "2 3 666");
  EXPECT_TRUE(BoxIs(0, 0, 1, 1, 9));        // the first cell, its top and left off the screen
  EXPECT_TRUE(BoxIs(620, 0, 622, 1, 9));    // the 208th, centred at 621
  EXPECT_TRUE(BoxIs(623, 0, 625, 1, 4));    // the 209th, centred at 624
  EXPECT_TRUE(BoxIs(626, 0, 639, 1, 0));
  EXPECT_TRUE(BoxIs(4, 2, 6, 4, 2));        // the next row starts centred at (5, 3)
  EXPECT_TRUE(BoxIs(7, 2, 9, 4, 3));
  EXPECT_TRUE(BoxIs(0, 2, 3, 4, 0));
  EXPECT_TRUE(BoxIs(10, 2, 639, 4, 0));
  EXPECT_EQ(game.state.PictureCursor.X.value(), 11);
  EXPECT_EQ(game.state.PictureCursor.Y.value(), 3);
  EXPECT_FALSE(rig.platform.files().IsOpen(1));
}

TEST_F(TitleScreenTest, AFullPictureReachesTheBottomRow) {
  Paint(Cells(209, 1) + Cells(115 * 208, 2) + Cells(207, 3) + "14 666");
  EXPECT_TRUE(BoxIs(625, 347, 627, 349, 14));  // the last cell, centred at (626, 348)
  EXPECT_TRUE(BoxIs(628, 0, 639, 349, 0));     // no cell reaches this far right
  EXPECT_TRUE(BoxIs(4, 2, 627, 343, 2));
  EXPECT_EQ(game.state.PictureCursor.X.value(), 5);
  EXPECT_EQ(game.state.PictureCursor.Y.value(), 351);
}

TEST_F(TitleScreenTest, SentinelIsTestedBeforeRounding) {
  Paint("665.9 3.4 3.6 16 256 -1 666.0 7");
  EXPECT_TRUE(BoxIs(0, 0, 1, 1, 15));    // 665.9 rounds to 666: bright white
  EXPECT_TRUE(BoxIs(2, 0, 4, 1, 3));     // 3.4
  EXPECT_TRUE(BoxIs(5, 0, 7, 1, 4));     // 3.6
  EXPECT_TRUE(BoxIs(8, 0, 10, 1, 15));   // 16
  EXPECT_TRUE(BoxIs(11, 0, 13, 1, 0));   // 256
  EXPECT_TRUE(BoxIs(14, 0, 16, 1, 15));  // -1: the low eight bits are 255
  EXPECT_TRUE(BoxIs(17, 0, 639, 349, 0));  // 666.0 ended the picture; 7 is never read
}

TEST_F(TitleScreenTest, OnlyTheSentinelGivesABlackPicture) {
  Paint("666\r\n");
  EXPECT_TRUE(BoxIs(0, 0, 639, 349, 0));
}

const char* const kInstructionLines[] = {
    "TRAVEL BACK TO THAT FATAL DAY; SEPT 11             TO MOVE    ",
    "...ARMED WITH A ANTI-AIRCRAFT GUN...             7    8    9",
    "  YOU MUST TRY TO SHOOTDOWN PLANES               4    *    6",
    "  BEFORE THEY TARGET YOUR BELOVED                1    2    3",
    "         WORLD TRADE CENTER.                       TO FIRE",
    "            <S> TO START.                       - SPACE BAR -",
};

TEST_F(TitleScreenTest, InstructionBytesOnARedirectedOutput) {
  rig.machine.console().output_redirected = true;
  rig.machine.files().Add("quoda", "1 2 3 666");
  rig.machine.keyboard().Type("s");
  ASSERT_EQ(RunCatching([&] { RunTitleScreen(game); }).kind, Ending::Returned);
  // The two heading texts share the stream's line until the second no longer
  // fits; the story's first line does not fit after it either.
  std::string expected = std::string(50, ' ') + "CONTROLS:" + "\r\n" + std::string(48, ' ') + "(NUM LOCK ON)" + "\r\n";
  for (const char* line : kInstructionLines) expected += std::string(line) + "\r\n";
  EXPECT_EQ(rig.machine.console().output, expected);
}

TEST_F(TitleScreenTest, InstructionsPaintBlackBandsOverThePicture) {
  Paint(Cells(209 + 116 * 208, 9) + "666");
  PrintInstructions(game);
  const uint8_t glyph = 15;
  // Row 13, columns 8 to 57: blanks only.
  EXPECT_TRUE(BoxIs(56, 168, 455, 181, 0));
  // Rows 13..21 keep the picture left of column 8, and row 15 keeps it whole.
  EXPECT_TRUE(BoxIs(4, 168, 55, 293, 9));
  EXPECT_TRUE(BoxIs(4, 196, 627, 209, 9));
  // Row 13 after "CONTROLS:" (column 67 on) keeps the picture.
  EXPECT_TRUE(BoxIs(528, 168, 627, 181, 9));
  // Each text cell holds only glyph and background pixels.
  for (int y = 168; y <= 293; ++y) {
    if (y >= 196 && y <= 209) continue;
    for (int x = 56; x < 56 + 8 * 58; ++x) {
      const uint8_t p = rig.Pixel(x, y);
      ASSERT_TRUE(p == 0 || p == glyph) << x << ", " << y;
    }
  }
  // The story's lines end with the line: the cursor is on row 22, column 1.
  EXPECT_EQ(rig.platform.text().cursor().Row, 22);
  EXPECT_EQ(rig.platform.text().cursor().Column, 1);
}

struct KeysCase {
  const char* name;
  std::vector<host::PcKey> keys;
  Ending::Kind ending;
  size_t keys_left;
};

class TitleKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(TitleKeysTest, OnlySAndEscapeLeave) {
  Rig rig;
  rig.machine.files().Add("quoda", "666");
  rig.machine.end_when_keys_run_out = true;  // as if the window were closed after the keys
  for (const host::PcKey& key : GetParam().keys) rig.machine.keyboard().Press(key);
  Game game{rig.platform, GameState{}};
  EXPECT_EQ(RunCatching([&] { RunTitleScreen(game); }).kind, GetParam().ending);
  EXPECT_EQ(rig.machine.keyboard().pending(), GetParam().keys_left);
}

constexpr host::PcKey Char(char c) { return {static_cast<uint8_t>(c), 0}; }

INSTANTIATE_TEST_SUITE_P(
    TitleScreen, TitleKeysTest,
    ::testing::Values(KeysCase{"SmallS", {Char('s'), Char('x')}, Ending::Returned, 1},
                      KeysCase{"CapitalS", {Char('S')}, Ending::Returned, 0},
                      KeysCase{"EscapeAtOnce", {Char(27), Char('s')}, Ending::Ended, 1},
                      KeysCase{"OtherKeysIgnored",
                               {Char('x'), Char('\r'), Char('5'), Char(' '), {0, 0x48}, {0, 0x1F}, Char('s')},
                               Ending::Returned, 0},
                      KeysCase{"NoStartKey", {Char('q'), Char('8'), Char('\r')}, Ending::Ended, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleScreen, WaitIdlesUntilTheKey) {
  Rig rig;
  rig.machine.files().Add("quoda", "666");
  rig.machine.keyboard().PressAt(std::chrono::seconds(2), Char('s'));
  Game game{rig.platform, GameState{}};
  ASSERT_EQ(RunCatching([&] { RunTitleScreen(game); }).kind, Ending::Returned);
  EXPECT_GE(rig.machine.clock().Now(), std::chrono::seconds(2));
  EXPECT_LT(rig.machine.keyboard().polls(), 2000) << "the wait must not spin";
}

TEST(TitleScreen, RedirectedInputStartsOnItsBytes) {
  Rig rig;
  rig.machine.files().Add("quoda", "666");
  rig.machine.console().input_redirected = true;
  rig.machine.console().input = "ab\x1b";
  Game game{rig.platform, GameState{}};
  EXPECT_EQ(RunCatching([&] { RunTitleScreen(game); }).kind, Ending::Ended);
  EXPECT_EQ(rig.machine.console().input_position, 3u);
}

}  // namespace
}  // namespace vq::testing
