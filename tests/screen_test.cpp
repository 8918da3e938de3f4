/*
 * Checks what boxes, circles and text leave on the 640 x 350 screen, and which rows the display
 * then reports as changed. The tests draw through the rig's platform, then read single pixels back
 * or ask the machine's display for its last changed rows and its count of changes. The shared
 * fixture enters graphics mode before each test, and GoogleTest builds a new fixture per test, so
 * no picture carries over; within a test, old drawing must be wiped before the lit pixels are
 * compared again. Calls that should be refused run inside RunCatching, which hands back an Ending
 * whose kind, error code and site can be compared. The tests of the text mode and of a missing
 * display build their own objects, since the fixture would already have switched modes.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/soft_extended.h"

#include "test_support.h"

namespace vq {
namespace {

using testing::Ending;
using testing::Rig;
using testing::RunCatching;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.platform.EnterGraphicsMode(); }

  // Every pixel not of colour 0, as (x, y).
  std::set<std::pair<int, int>> Lit() {
    // Reads back the whole screen, so a stray pixel anywhere makes a comparison with the expected
    // set fail. Pixels painted in colour 0 cannot be told from untouched ones, so tests that use
    // this must draw in another colour.
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (rig.Pixel(x, y) != 0) lit.insert({x, y});
    return lit;
  }

  Rig rig;
};

TEST_F(ScreenTest, EnteringTheModeClearsOnlyTheFirstTime) {
  EXPECT_TRUE(rig.machine.display().IsOpen());
  rig.platform.FillBox(5, 5, 5, 5, 3);
  rig.platform.EnterGraphicsMode();
  EXPECT_EQ(rig.Pixel(5, 5), 3) << "a second EnterGraphicsMode leaves the picture";
  rig.platform.ClearScreen();
  EXPECT_EQ(rig.Pixel(5, 5), 0);
}

struct BoxCase {
  const char* name;
  double x1, y1, x2, y2;
  // For nothing lit, the cases give 1, 0, 0, 0: the loop over x from 1 to 0 never runs, so the
  // expected set stays empty.
  int left, top, right, bottom;  // the expected lit box; left > right for none
};

// ScreenTest brings the GoogleTest base class and the open screen, so only the parameter interface
// is added here. Each case gets a screen of its own and needs no clearing.
class FillBoxTest : public ScreenTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(FillBoxTest, SetsExactlyTheClippedBoxWithBothCorners) {
  const BoxCase& c = GetParam();
  rig.platform.FillBox(c.x1, c.y1, c.x2, c.y2, 9);
  std::set<std::pair<int, int>> expected;
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
  EXPECT_EQ(Lit(), expected);
}

// Corners are rounded first, halves to even, then put in order and clipped to columns 0 to 639 and
// rows 0 to 349. So 2.5, 3.5 becomes the pixel 2, 4, and rows -1.5 to -0.5 become -2 to 0, of
// which only row 0 is on the screen.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FillBoxTest,
    ::testing::Values(BoxCase{"single_pixel", 7, 8, 7, 8, 7, 8, 7, 8},
                      BoxCase{"antenna_line", 290, 112, 290, 96, 290, 96, 290, 112},
                      BoxCase{"ground_clipped_right", 0, 320, 640, 325, 0, 320, 639, 325},
                      BoxCase{"corners_swapped", 640, 325, 0, 320, 0, 320, 639, 325},
                      BoxCase{"wholly_off_right", 650, 10, 647, 14, 1, 0, 0, 0},
                      BoxCase{"clipped_left", -18, 100, 2, 109, 0, 100, 2, 109},
                      BoxCase{"clipped_top", 10, -5, 12, 1, 10, 0, 12, 1},
                      BoxCase{"clipped_bottom", 10, 345, 12, 400, 10, 345, 12, 349},
                      BoxCase{"wholly_above", 10, -9, 12, -1, 1, 0, 0, 0},
                      BoxCase{"halves_go_to_even", 2.5, 3.5, 2.5, 3.5, 2, 4, 2, 4},
                      BoxCase{"minus_half_is_zero", -0.5, -1.5, -0.5, -0.5, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Boxes of every width up to well past a word of pixels, at the left edge,
// inside and at the right edge: each paints exactly its pixels, and a second
// fill reports a row changed only when one of its pixels, wherever it lies
// in the row, took a new value.
TEST_F(ScreenTest, BoxesOfEveryWidthPaintTheirPixelsAndMarkTheRowsThatChanged) {
  const auto& display = rig.machine.display();
  // Looks one row above and one below the band as well as along the full width, to catch paint
  // that spills over. It returns at the first wrong pixel, so a bad box gives one failure and not
  // hundreds.
  const auto expect_band = [&](int left, int right, const std::string& what) {
    for (int y = 9; y <= 13; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool inside = y >= 10 && y <= 12 && x >= left && x <= right;
        if (rig.Pixel(x, y) != (inside ? 9 : 0)) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y;
          return;
        }
      }
  };
  for (int width = 1; width <= 70; ++width) {
    // The last start puts the right side on column 639 whatever the width: width 70 starts at 570.
    for (const int left : {0, 1, 5, 300, kScreenWidth - width}) {
      const int right = left + width - 1;
      const std::string what = "width " + std::to_string(width) + " from " + std::to_string(left);
      rig.platform.FillBox(left, 10, right, 12, 9);
      expect_band(left, right, what);
      EXPECT_EQ(std::pair(display.last_changed().first, display.last_changed().last), std::pair(10, 12)) << what;
      // The count is taken between two equal fills; the second changes no pixel, so the count must
      // stand still.
      const long changes = display.changes();
      rig.platform.FillBox(left, 10, right, 12, 9);
      EXPECT_EQ(display.changes(), changes) << what << ": filled again";
      // Spoils one pixel of the middle row at a time and fills again. Rows 10 and 12 already hold
      // colour 9, so only row 11 may be reported, whichever column differed.
      for (int x = left; x <= right; ++x) {
        rig.platform.FillBox(x, 11, x, 11, 3);
        rig.platform.FillBox(left, 10, right, 12, 9);
        EXPECT_EQ(std::pair(display.last_changed().first, display.last_changed().last), std::pair(11, 11))
            << what << ": one pixel at " << x;
      }
      expect_band(left, right, what);
      // Back to colour 0, or the next box would find its pixels already set and neither the band
      // nor the rows 10 to 12 would come out as expected.
      rig.platform.FillBox(left, 10, right, 12, 0);
    }
  }
}

TEST_F(ScreenTest, ColourArgumentsAreTakenByTheirLowByte) {
  const struct {
    int argument;
    // A low byte above 15 draws as 15. 666 is 0x29A, low byte 0x9A or 154, so 15; 256 has low byte
    // 0; 0x10B keeps 0x0B, which is 11; -2 has low byte 254, so 15.
    Colour drawn;
  } cases[] = {{7, 7}, {-1, 15}, {16, 15}, {255, 15}, {256, 0}, {666, 15}, {-2, 15}, {0x10B, 11}};
  for (const auto& c : cases) {
    // Colour 3 is the result of none of the cases, so a fill that painted nothing would show.
    rig.platform.FillBox(0, 0, 0, 0, 3);
    rig.platform.FillBox(0, 0, 0, 0, c.argument);
    EXPECT_EQ(rig.Pixel(0, 0), c.drawn) << "colour argument " << c.argument;
  }
}

TEST_F(ScreenTest, CoordinatesBeyondSixteenBitsOverflow) {
  // Rounding comes before the range check: 32767.49 becomes 32767 and still fits, while 32767.5
  // below goes to the even 32768 and -32768.51 to -32769, both out of range.
  EXPECT_EQ(RunCatching([&] { rig.platform.FillBox(32767.49, 0, 0, 0, 1); }).kind, Ending::Returned);
  for (double bad : {32767.5, -32768.51, 1e9}) {
    const Ending e = RunCatching([&] { rig.platform.FillBox(0, 0, 0, bad, 1); });
    EXPECT_EQ(e.kind, Ending::Failed) << bad;
    EXPECT_EQ(e.code, ErrorCode::Overflow) << bad;
    EXPECT_TRUE(e.site.known()) << "the failure names the caller's place";
  }
  EXPECT_EQ(RunCatching([&] { rig.platform.DrawCircle(100, 100, 40000, 1); }).code, ErrorCode::Overflow);
}

// A corner is rounded where the caller worked it out: each of these hard
// values, as a corner, lights the column the software model of the x87
// unit rounds it to (halves to even), none when that is off the screen,
// and is refused as an overflow beyond 16 bits, a NaN and the infinities
// included, at the caller's place.
TEST_F(ScreenTest, CornersRoundAsTheModelOfTheX87UnitRoundsThem) {
  constexpr long double kInf = std::numeric_limits<long double>::infinity();
  // Zeros of both signs, the smallest subnormal and normal values, the neighbours of one half, and
  // the edges of 16, 32 and 64 bits. The exponents and the 64-bit fractions need the x87 80-bit
  // long double.
  std::vector<long double> values = {0.0L, -0.0L, 0x1p-16445L, -0x1p-16445L, 0x1p-16382L, 0.5L, -0.5L,
                                     0x0.ffffffffffffffffp-1L, -0x0.ffffffffffffffffp-1L, 1.5L, 2.5L, -1.5L,
                                     319.5L, 320.5L, 638.5L, 639.5L, 640.5L, 0x1p15L, -0x1p15L, 0x1p15L - 0.5L,
                                     0x1p15L - 1.5L, -0x1p15L - 0.5L, -0x1p15L - 1.5L, 0x1p16L, 0x1p16L - 0.5L,
                                     -0x1p16L, 0x1p31L, 0x1p62L, 0x1p63L, -0x1p63L, 0x1p64L, 1e30L, -1e30L,
                                     1e4000L, kInf, -kInf, std::numeric_limits<long double>::quiet_NaN()};
  // Each half from -1.5 to 642.5 with the nearest value on either side, past both edges of the
  // screen. Around 2.5 the three round to 2, 2 and 3.
  for (int k = -2; k <= 642; ++k) {
    const long double half = k + 0.5L;
    values.insert(values.end(), {half, std::nextafter(half, -kInf), std::nextafter(half, kInf)});
  }
  // The two points where acceptance turns: 32767.5 is refused and the value just below it
  // accepted, while -32768.5 goes to the even -32768 and is accepted, and the value just below it
  // refused.
  for (const long double v : {0x1p15L - 0.5L, -0x1p15L - 0.5L})
    values.insert(values.end(), {std::nextafter(v, -kInf), std::nextafter(v, kInf)});
  for (const long double v : values) {
    const int64_t model = SoftExtended(v).NearestInt64();
    const bool accepted = model >= INT16_MIN && model <= INT16_MAX;
    const Wide corner = Wide::Exactly(WideValue(v)) + Wide(0);  // worked out here, as the game does
    const Ending e = RunCatching([&] { rig.platform.FillBox(corner, 10, corner, 10, 9); });
    EXPECT_EQ(e.kind, accepted ? Ending::Returned : Ending::Failed) << std::hexfloat << v;
    if (!accepted) {
      EXPECT_EQ(e.code, ErrorCode::Overflow) << std::hexfloat << v;
      EXPECT_TRUE(e.site.known()) << std::hexfloat << v;
    }
    std::vector<int> lit, expected;
    for (int x = 0; x < kScreenWidth; ++x)
      if (rig.Pixel(x, 10) != 0) lit.push_back(x);
    // A corner can be accepted and still light nothing: 639.5 rounds to 640, which fits 16 bits
    // but lies off the screen.
    if (accepted && model >= 0 && model < kScreenWidth) expected.push_back(static_cast<int>(model));
    EXPECT_EQ(lit, expected) << std::hexfloat << v;
    rig.platform.FillBox(0, 10, kScreenWidth - 1, 10, 0);
  }
  // The loop reads and wipes row 10 only, so anything still lit here was painted on another row.
  EXPECT_TRUE(Lit().empty()) << "no corner lit a pixel off its row";
}

TEST(ScreenWithoutMode, DrawingInTheTextModeIsAnIllegalFunctionCall) {
  Rig rig;
  EXPECT_EQ(RunCatching([&] { rig.platform.FillBox(0, 0, 1, 1, 1); }).code, ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(RunCatching([&] { rig.platform.DrawCircle(9, 9, 3, 1); }).code, ErrorCode::IllegalFunctionCall);
}

TEST(ScreenWithoutMode, NoDisplayMeansNoGraphicsMode) {
  host::HeadlessMachine machine(/*display_available=*/false);
  Platform platform(machine);
  const Ending e = RunCatching([&] { platform.EnterGraphicsMode(); });
  EXPECT_EQ(e.kind, Ending::Failed);
  EXPECT_EQ(e.code, ErrorCode::IllegalFunctionCall);
}

// The circle's pixels, relative to its centre at (320, 175).
class CircleTest : public ScreenTest {
 protected:
  // Returns all that is lit, not only the new circle, so the screen must be cleared between two
  // calls.
  std::set<std::pair<int, int>> Circle(double radius) {
    rig.platform.DrawCircle(320, 175, radius, 12);
    std::set<std::pair<int, int>> rel;
    for (auto [x, y] : Lit()) rel.insert({x - 320, y - 175});
    return rel;
  }
};

TEST_F(CircleTest, TinyRadiiGiveTheDocumentedShapes) {
  using Pixels = std::set<std::pair<int, int>>;
  EXPECT_EQ(Circle(0), (Pixels{{0, 0}}));
  rig.platform.ClearScreen();
  EXPECT_EQ(Circle(0.4), (Pixels{{0, 0}}));
  rig.platform.ClearScreen();
  EXPECT_EQ(Circle(0.5), (Pixels{{0, 0}})) << "0.5 rounds to the even 0";
  rig.platform.ClearScreen();
  EXPECT_EQ(Circle(1), (Pixels{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}));
  rig.platform.ClearScreen();
  // Radius 2 (and 1.5, which rounds to 2): the outline of the 5 x 3 box.
  Pixels box;
  // Twelve pixels: the 15 of the box less the three inside. Half the height is 2 x 187/256, about
  // 1.46, which rounds to 1.
  for (int x = -2; x <= 2; ++x)
    for (int y = -1; y <= 1; ++y)
      if (x == -2 || x == 2 || y == -1 || y == 1) box.insert({x, y});
  EXPECT_EQ(Circle(2), box);
  rig.platform.ClearScreen();
  EXPECT_EQ(Circle(1.5), box);
}

// Reaching r sideways and r x 187/256 up and down, and closed: every pixel
// of the outline has two 8-neighbours on it, and the inside cannot leak out.
TEST_F(CircleTest, LargeCirclesHaveTheirExtentsAndAClosedOutline) {
  // The two radii round in opposite directions: 20 x 187/256 is about 14.6 and gives 15, 43 x
  // 187/256 is about 31.4 and gives 31.
  for (auto [radius, half_height] : {std::pair{20, 15}, std::pair{43, 31}}) {
    rig.platform.ClearScreen();
    const auto pixels = Circle(radius);
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (auto [x, y] : pixels) {
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    EXPECT_EQ(min_x, -radius);
    EXPECT_EQ(max_x, radius);
    EXPECT_EQ(min_y, -half_height);
    EXPECT_EQ(max_y, half_height);
    // Closed: walking 4-connected from the centre never leaves the outline.
    std::set<std::pair<int, int>> seen{{0, 0}};
    std::vector<std::pair<int, int>> todo{{0, 0}};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      // An assertion that ends the test, because a walk that got out would have no edge to stop
      // it.
      ASSERT_LE(std::abs(x), radius) << "leaked out at " << x << "," << y;
      ASSERT_LE(std::abs(y), half_height);
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        std::pair<int, int> n{x + dx, y + dy};
        // Steps go sideways or up and down only, so the walk cannot slip between outline pixels
        // that touch at a corner. Marking a pixel as seen when it is queued keeps it from being
        // queued twice.
        if (!pixels.count(n) && seen.insert(n).second) todo.push_back(n);
      }
    }
  }
}

TEST_F(CircleTest, IsClippedAtTheScreensEdges) {
  rig.platform.DrawCircle(639, 349, 10, 5);
  for (auto [x, y] : Lit()) {
    EXPECT_LE(639 - x, 10);
    EXPECT_LE(349 - y, 8);
  }
  EXPECT_FALSE(Lit().empty()) << "the quarter on the screen is drawn";
  rig.platform.ClearScreen();
  // The leftmost point is 700 - 43 = 657, beyond column 639, so the whole circle is off the
  // screen.
  rig.platform.DrawCircle(700, 100, 43, 5);
  EXPECT_TRUE(Lit().empty());
}

TEST_F(CircleTest, RefusesNegativeRadiiAndColoursBelowMinusOne) {
  // -0.0 is refused although 0 draws a single pixel, so the sign counts; a plain test for less
  // than zero would let it through.
  for (double radius : {-1.0, -0.0}) {
    EXPECT_EQ(RunCatching([&] { rig.platform.DrawCircle(10, 10, radius, 4); }).code,
              ErrorCode::IllegalFunctionCall)
        << radius;
  }
  // Unlike FillBox, which draws -2 as 15, the circle refuses it.
  EXPECT_EQ(RunCatching([&] { rig.platform.DrawCircle(10, 10, 3, -2); }).code, ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(RunCatching([&] { rig.platform.DrawCircle(10, 10, 3, -1); }).kind, Ending::Returned);
  EXPECT_EQ(rig.Pixel(13, 10), 15) << "-1 draws in the foreground colour";
}

TEST_F(ScreenTest, OnlyTheRowsWhosePixelsChangedAreMarked) {
  rig.platform.FillBox(10, 10, 20, 20, 4);
  const auto rows = [&] { return std::pair(rig.machine.display().last_changed().first, rig.machine.display().last_changed().last); };
  EXPECT_EQ(rows(), std::pair(10, 20));
  rig.platform.FillBox(5, 5, 30, 30, 4);  // only the band around the first box is new
  EXPECT_EQ(rows(), std::pair(5, 30));
  rig.platform.FillBox(5, 5, 30, 25, 4);
  EXPECT_FALSE(rig.machine.display().last_changed().any());
  rig.platform.DrawCircle(100, 200, 20, 9);
  // The radius 20 reaches 15 rows up and down from row 200.
  EXPECT_EQ(rows(), std::pair(185, 215));
  rig.platform.SetTextCursor(2, 1);
  rig.platform.PrintText("A");
  // The second text line covers rows 14 to 27. Bounds are enough here, as the letter need not
  // touch the first or last row of its cell.
  EXPECT_GE(rows().first, 14);
  EXPECT_LE(rows().second, 27);
  const long after_first = rig.machine.display().changes();
  rig.platform.FillBox(10, 10, 20, 20, 4);
  // Lies wholly inside the box of colour 4, so drawing it in colour 4 changes no pixel.
  rig.platform.DrawCircle(15, 15, 3, 4);
  // Sets the cursor again so that the second letter falls exactly on the first.
  rig.platform.SetTextCursor(2, 1);
  rig.platform.PrintText("A");
  EXPECT_EQ(rig.machine.display().changes(), after_first) << "drawing what is there already changes nothing";
  rig.platform.FillBox(10, 10, 10, 10, 5);
  EXPECT_EQ(rig.machine.display().changes(), after_first + 1);
}

}  // namespace
}  // namespace vq
