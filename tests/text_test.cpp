/*
 * Checks the text printed over the graphics screen pixel by pixel, on a headless machine, and then
 * the same calls with the output redirected to a stream. The fixture enters the graphics mode,
 * prints through the platform and compares cells with the font's own glyphs. Most screen tests
 * paint a background or small marks first, so that a cell drawn over, scrolled or left alone can
 * be told apart. The redirected fixture builds on the same set-up and looks at the bytes written
 * instead.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/font.h"
#include "platform/number_format.h"
#include "test_support.h"

namespace vq {
namespace {

using testing::Ending;
using testing::Rig;
using testing::RunCatching;

// Neither 0 nor 15, so an untouched cell cannot pass for a printed one.
constexpr Colour kPicture = 4;  // what lies under the text before it is printed

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.platform.EnterGraphicsMode(); }

  void PaintPicture() { rig.platform.FillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, kPicture); }

  // Whether the cell holds exactly the character's glyph in 15 on 0.
  bool CellShows(int row, int column, char c) {
    const Glyph& glyph = GlyphFor(static_cast<unsigned char>(c));
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x) {
        // The highest of the glyph's bits is the leftmost pixel.
        const bool lit = (glyph[y] >> (kGlyphWidth - 1 - x)) & 1;
        // Rows and columns count from 1 and a cell is 8 by 14 pixels: row 3, column 5 starts at x
        // 32, y 28.
        if (rig.Pixel(8 * (column - 1) + x, 14 * (row - 1) + y) != (lit ? 15 : 0)) return false;
      }
    return true;
  }

  bool CellIsAll(int row, int column, Colour colour) {
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x)
        if (rig.Pixel(8 * (column - 1) + x, 14 * (row - 1) + y) != colour) return false;
    return true;
  }

  // Does not follow text on to the next row, so the text has to end by column 80.
  bool RowShows(int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (!CellShows(row, column + static_cast<int>(i), text[i])) return false;
    return true;
  }

  void ExpectCursor(int row, int column) {
    EXPECT_EQ(rig.platform.text().cursor().Row, row);
    EXPECT_EQ(rig.platform.text().cursor().Column, column);
  }

  Rig rig;
};

TEST_F(TextTest, ACharacterRepaintsItsWholeCellAndNothingElse) {
  PaintPicture();
  rig.platform.SetTextCursor(3, 5);
  rig.platform.PrintText("A ");
  EXPECT_TRUE(CellShows(3, 5, 'A'));
  EXPECT_TRUE(CellIsAll(3, 6, 0)) << "a blank paints its cell black";
  // The cells left and right of the two printed ones, and those above and below them.
  for (auto [row, column] : {std::pair{3, 4}, {3, 7}, {2, 5}, {4, 5}, {2, 6}, {4, 6}})
    EXPECT_TRUE(CellIsAll(row, column, kPicture)) << row << "," << column;
  ExpectCursor(3, 7);
}

TEST_F(TextTest, TheFontHasAShapeForEveryPrintableCharacterOnly) {
  const Glyph blank{};
  EXPECT_EQ(GlyphFor(' '), blank);
  for (int c = '!'; c <= '~'; ++c) EXPECT_NE(GlyphFor(static_cast<unsigned char>(c)), blank) << char(c);
  // 7 and 200 lie outside the printable range and get the blank shape rather than an error.
  EXPECT_EQ(GlyphFor(7), blank);
  EXPECT_EQ(GlyphFor(200), blank);
  EXPECT_NE(GlyphFor('O'), GlyphFor('0'));
  EXPECT_NE(GlyphFor('I'), GlyphFor('l'));
  EXPECT_NE(GlyphFor('1'), GlyphFor('l'));
}

TEST_F(TextTest, TheScoreLineCoversItsCellsAndLeavesTheCursorAfterTheBlank) {
  PaintPicture();
  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(0);
  // The number brings a blank in place of a sign and one after it, so six characters and " 0 "
  // fill columns 1 to 9.
  EXPECT_TRUE(RowShows(1, 1, "SCORE: 0 "));
  EXPECT_TRUE(CellIsAll(1, 10, kPicture));
  ExpectCursor(1, 10);

  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(50);
  EXPECT_TRUE(RowShows(1, 1, "SCORE: 50 "));
  ExpectCursor(1, 11);
}

TEST_F(TextTest, AShorterScientificScoreLeavesTheEndOfTheLongerOne) {
  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(9999950);
  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(10000000);
  // The first line fills 15 cells, the second only 13. Cells 14 and 15 keep the last digit of
  // 9999950 and its blank, since printing clears nothing beyond its own text.
  EXPECT_TRUE(RowShows(1, 1, "SCORE: 1E+07 0 "));
}

TEST_F(TextTest, ReprintingTheSameScoreChangesNothingOnTheDisplay) {
  for (int i = 0; i < 2; ++i) {
    rig.platform.SetTextCursor(1, 1);
    rig.platform.PrintText("SCORE:");
    rig.platform.PrintNumber(50);
  }
  const long before = rig.machine.display().changes();
  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(50);
  EXPECT_EQ(rig.machine.display().changes(), before);
}

// A cell that shows its character but for one pixel, lit or dark, wherever
// it lies: reprinting puts that pixel back and reports its row alone.
TEST_F(TextTest, ReprintingOverOneWrongPixelMendsItAndMarksOnlyItsRow) {
  for (const char c : {'S', '8', ' '}) {
    rig.platform.SetTextCursor(2, 3);
    rig.platform.PrintText(std::string(1, c));
    // The pixels of row 2, column 3. With 112 pixels for each of three characters, 336 single
    // faults are tried.
    for (int y = 14; y < 28; ++y)
      for (int x = 16; x < 24; ++x) {
        // Turns the one pixel over: lit becomes dark and dark becomes lit. This is a change on the
        // display too, so the reprint has to follow before last_changed is read.
        rig.platform.FillBox(x, y, x, y, rig.Pixel(x, y) == 15 ? 0 : 15);
        rig.platform.SetTextCursor(2, 3);
        rig.platform.PrintText(std::string(1, c));
        ASSERT_TRUE(CellShows(2, 3, c)) << c << " at " << x << "," << y;
        const host::ChangedRows rows = rig.machine.display().last_changed();
        EXPECT_EQ(std::pair(rows.first, rows.last), std::pair(y, y)) << c << " at " << x << "," << y;
      }
  }
}

TEST_F(TextTest, LeadingBlanksClearABandOverThePicture) {
  PaintPicture();
  rig.platform.SetTextCursor(13, 8);
  rig.platform.PrintText(std::string(50, ' ') + "CONTROLS:");
  // Fifty blanks from column 8 end at 57; the nine letters of the word then take 58 to 66.
  for (int column = 8; column <= 57; ++column) EXPECT_TRUE(CellIsAll(13, column, 0)) << column;
  EXPECT_TRUE(RowShows(13, 58, "CONTROLS:"));
  EXPECT_TRUE(CellIsAll(13, 7, kPicture));
  EXPECT_TRUE(CellIsAll(13, 67, kPicture));
}

TEST_F(TextTest, AnItemThatDoesNotFitMovesWholeToTheNextRow) {
  PaintPicture();
  rig.platform.SetTextCursor(5, 75);
  rig.platform.PrintText("0123456789");
  EXPECT_TRUE(RowShows(6, 1, "0123456789"));
  // Six columns were left for ten characters. The item moves as a whole, and the columns it gave
  // up are not cleared.
  for (int column = 75; column <= 80; ++column) EXPECT_TRUE(CellIsAll(5, column, kPicture));
  ExpectCursor(6, 11);
}

TEST_F(TextTest, AnItemThatJustFitsStaysOnItsRow) {
  rig.platform.SetTextCursor(5, 75);
  rig.platform.PrintText("012345");
  EXPECT_TRUE(RowShows(5, 75, "012345"));
  // Column 81 lies past the grid: the row is full, but its end is still pending.
  ExpectCursor(5, 81);
}

TEST_F(TextTest, AnItemFromColumnOneIsNeverMovedAndRunsOnToTheNextRow) {
  PaintPicture();
  rig.platform.SetTextCursor(5, 1);
  // From column 1 the fit test does not apply, though 85 characters exceed a row: 80 fill row 5
  // and five go on in row 6.
  const std::string long_text = std::string(80, 'A') + "BCDEF";
  rig.platform.PrintText(long_text);
  EXPECT_TRUE(RowShows(5, 1, std::string(80, 'A')));
  EXPECT_TRUE(RowShows(6, 1, "BCDEF"));
  EXPECT_TRUE(CellIsAll(4, 1, kPicture));
  ExpectCursor(6, 6);
}

TEST_F(TextTest, AFullRowEndsOnlyWhenAnotherCharacterFollows) {
  PaintPicture();
  rig.platform.SetTextCursor(24, 71);
  rig.platform.PrintText("0123456789");
  // The ten characters end in column 80 of the last scrolling row, and the scroll waits until
  // something more is printed.
  ExpectCursor(24, 81);
  EXPECT_TRUE(RowShows(24, 71, "0123456789"));
  EXPECT_TRUE(CellIsAll(23, 71, kPicture)) << "nothing has scrolled yet";

  // Now the pending row end is carried out: rows 1 to 24 scroll, and the character lands in column
  // 1 of the cleared row 24.
  rig.platform.PrintText("X");
  ExpectCursor(24, 2);
  EXPECT_TRUE(RowShows(23, 71, "0123456789")) << "the window scrolled up one row";
  EXPECT_TRUE(CellShows(24, 1, 'X'));
}

TEST_F(TextTest, PrintNumberTakesItsBlankIntoTheFitTest) {
  rig.platform.SetTextCursor(2, 78);
  rig.platform.PrintNumber(50);  // " 50 " needs four columns; three are left
  EXPECT_TRUE(RowShows(3, 1, " 50 "));
  ExpectCursor(3, 5);
}

TEST_F(TextTest, PrintLineEndsTheLineWithoutMovingTheScreen) {
  PaintPicture();
  rig.platform.SetTextCursor(21, 8);
  rig.platform.PrintLine("PRESS S");
  ExpectCursor(22, 1);
  EXPECT_TRUE(RowShows(21, 8, "PRESS S"));
  EXPECT_TRUE(CellIsAll(20, 8, kPicture));
}

TEST_F(TextTest, AnEmptyTextDrawsAndMovesNothing) {
  rig.platform.SetTextCursor(4, 80);
  const long before = rig.machine.display().changes();
  rig.platform.PrintText("");
  ExpectCursor(4, 80);
  EXPECT_EQ(rig.machine.display().changes(), before);
}

class LineEndAtTheBottomTest : public TextTest, public ::testing::WithParamInterface<int> {};

TEST_P(LineEndAtTheBottomTest, ScrollsRowsOneTo24AndLeavesRow25) {
  // A mark in text rows 1, 2, 24 and 25.
  rig.platform.FillBox(0, 0, 7, 13, 1);
  // Each mark has its own column and colour, so its way can be followed. This one is row 2, column
  // 2; y 322 is 14 * 23, the top of row 24, and y 336 is 14 * 24, the top of row 25.
  rig.platform.FillBox(8, 14, 15, 27, 2);
  rig.platform.FillBox(16, 322, 23, 335, 3);
  rig.platform.FillBox(24, 336, 31, 349, 5);
  // Row 24 or 25: a line end in either scrolls once and puts the cursor in row 24.
  rig.platform.SetTextCursor(GetParam(), 5);
  rig.platform.PrintLine("");
  ExpectCursor(24, 1);
  EXPECT_TRUE(CellIsAll(1, 1, 0)) << "row 1 moved off the top";
  EXPECT_TRUE(CellIsAll(1, 2, 2)) << "row 2 moved up to row 1";
  EXPECT_TRUE(CellIsAll(23, 3, 3)) << "row 24 moved up to row 23";
  for (int column = 1; column <= 80; ++column) ASSERT_TRUE(CellIsAll(24, column, 0)) << column;
  EXPECT_TRUE(CellIsAll(25, 4, 5)) << "row 25 never scrolls";
  // The mark of row 24 stood in this column, so it has not been moved or copied down.
  EXPECT_TRUE(CellIsAll(25, 3, 0));
}

INSTANTIATE_TEST_SUITE_P(Rows, LineEndAtTheBottomTest, ::testing::Values(24, 25));

TEST_F(TextTest, ALineEndAboveTheBottomOnlyMovesTheCursor) {
  rig.platform.FillBox(8, 14, 15, 27, 2);
  rig.platform.SetTextCursor(23, 9);
  rig.platform.PrintLine("");
  ExpectCursor(24, 1);
  // The mark is still in row 2, so reaching row 24 does not scroll; only a line end from there
  // does.
  EXPECT_TRUE(CellIsAll(2, 2, 2));
}

struct CursorCase {
  int row, column;
  bool valid;
};

// The test framework finds this by the argument's type when it prints a parameter, so it has to
// stay in the namespace of CursorCase.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << "(" << c.row << ", " << c.column << ")"; }

class SetTextCursorTest : public TextTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(SetTextCursorTest, AcceptsTheGridAndRefusesEverythingElse) {
  const CursorCase c = GetParam();
  // Rows 1 to 25 and columns 1 to 80 are accepted. Row 257 would become 1 if it were cut to eight
  // bits, so its refusal shows that the whole value is checked. Column 81 is refused here although
  // printing can leave the cursor there.
  const Ending ending = RunCatching([&] { rig.platform.SetTextCursor(c.row, c.column); });
  if (c.valid) {
    EXPECT_EQ(ending.kind, Ending::Returned);
    ExpectCursor(c.row, c.column);
  } else {
    EXPECT_EQ(ending.kind, Ending::Failed);
    EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
    EXPECT_TRUE(ending.site.known()) << "the report names the game's call";
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, SetTextCursorTest,
                         ::testing::Values(CursorCase{1, 1, true}, CursorCase{25, 1, true},
                                           CursorCase{25, 80, true}, CursorCase{1, 80, true},
                                           CursorCase{0, 1, false}, CursorCase{26, 1, false},
                                           CursorCase{1, 81, false}, CursorCase{1, 0, false},
                                           CursorCase{-1, 1, false}, CursorCase{1, -3, false},
                                           CursorCase{256, 1, false}, CursorCase{1, 256, false},
                                           CursorCase{257, 1, false}, CursorCase{1, 337, false}));

TEST(TextWithoutGraphics, PrintingOnTheScreenNeedsTheGraphicsMode) {
  // A bare rig, not the fixture, because the fixture would already have entered the graphics mode.
  Rig rig;
  const Ending ending = RunCatching([&] { rig.platform.PrintText("SCORE:"); });
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
}

class RedirectedTextTest : public TextTest {
 protected:
  void SetUp() override {
    // The graphics mode is entered first, so that an unchanged display is due to the redirection
    // and not to a missing mode.
    TextTest::SetUp();
    rig.machine.console().output_redirected = true;
  }
  const std::string& Output() { return rig.machine.console().output; }
};

TEST_F(RedirectedTextTest, PrintsBytesWithCrLfLineEndsAndDrawsNothing) {
  const long before = rig.machine.display().changes();
  rig.platform.SetTextCursor(1, 1);
  rig.platform.PrintText("SCORE:");
  rig.platform.PrintNumber(50);
  rig.platform.PrintLine("GO");
  rig.platform.SetTextCursor(13, 8);
  rig.platform.PrintText("CONTROLS:");
  rig.platform.PrintNumber(-2.5);
  rig.platform.PrintLine("");
  // Setting the cursor adds no bytes to the stream. The minus of -2.5 takes the place of the blank
  // that stands before 50, and the blank after each number stays.
  EXPECT_EQ(Output(), "SCORE: 50 GO\r\nCONTROLS:-2.5 \r\n");
  EXPECT_EQ(rig.machine.display().changes(), before);
  for (int x = 0; x < 80; ++x) EXPECT_EQ(rig.Pixel(x, 5), 0);
}

// A number printed again and again, as the score is every pass, between
// others: each is printed as it is, never as the one before it.
TEST_F(RedirectedTextTest, EachNumberIsPrintedAsItIsWhateverCameBefore) {
  // Repeats stand beside changes, and 0.0f and -0.0f compare equal though their bits differ. The
  // whole list must fit in 80 columns, or a line end that `expected` lacks would come into the
  // output.
  const float numbers[] = {300, 300, 350, 300, 0.0f, -0.0f, 0.5f, -2.5f, -2.5f, 1e20f, 1e20f, 50};
  std::string expected;
  for (const float n : numbers) {
    rig.platform.PrintNumber(n);
    expected += FormatNumber(n) + " ";
  }
  EXPECT_EQ(Output(), expected);
}

TEST_F(RedirectedTextTest, TheFitTestCountsTheColumnsOfTheStream) {
  rig.platform.PrintText(std::string(74, 'a'));
  rig.platform.SetTextCursor(1, 1);  // does not move the stream back
  rig.platform.PrintText("0123456789");
  // The stream stands after 74 characters and ten more would make 84, so the line ends first. Had
  // the cursor call moved the stream back, no line end would be written.
  EXPECT_EQ(Output(), std::string(74, 'a') + "\r\n0123456789");
}

TEST_F(RedirectedTextTest, AFullStreamRowEndsBeforeTheNextCharacter) {
  rig.platform.PrintText(std::string(81, 'b'));
  // The item starts in the first column, so it is not moved; the line end comes between its 80th
  // and 81st characters.
  EXPECT_EQ(Output(), std::string(80, 'b') + "\r\nb");
}

TEST_F(RedirectedTextTest, TheCursorBoundsStillHold) {
  const Ending ending = RunCatching([&] { rig.platform.SetTextCursor(0, 1); });
  EXPECT_EQ(ending.kind, Ending::Failed);
  EXPECT_EQ(ending.code, ErrorCode::IllegalFunctionCall);
  // A refused cursor call leaves nothing in the stream.
  EXPECT_EQ(Output(), "");
}

TEST(RedirectedTextWithoutGraphics, NeedsNoGraphicsMode) {
  Rig rig;
  // Without this line the rig has neither graphics mode nor redirection, and printing fails as in
  // TextWithoutGraphics.
  rig.machine.console().output_redirected = true;
  const Ending ending = RunCatching([&] { rig.platform.PrintLine("HELLO"); });
  EXPECT_EQ(ending.kind, Ending::Returned);
  EXPECT_EQ(rig.machine.console().output, "HELLO\r\n");
}

}  // namespace
}  // namespace vq
