// The window's messages: which lines show when, and how they are drawn in
// the game's letters.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/sdl/message_band.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "platform/font.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A notice leaves by itself after its time, counted from the last time it
// was given; the others stay until cleared or replaced, and stand in the
// slots' order whatever the order they came in.
TEST(WindowMessages, ANoticeLeavesAfterItsTimeAndTheOthersStay) {
  const WindowMessages::SteadyTime t0{};
  WindowMessages messages;
  EXPECT_TRUE(messages.Show(MessageSlot::Replay, "x4", t0));
  EXPECT_TRUE(messages.Show(MessageSlot::Pause, "PAUSED", t0));
  EXPECT_FALSE(messages.Show(MessageSlot::Pause, "PAUSED", t0)) << "the same line changes nothing";
  EXPECT_TRUE(messages.Show(MessageSlot::Notice, "saved", t0));
  EXPECT_EQ(messages.Lines(t0 + 1s), (Lines{"saved", "PAUSED", "x4"}));
  EXPECT_EQ(messages.NextLeave(), t0 + WindowMessages::kNoticeTime);

  EXPECT_TRUE(messages.Show(MessageSlot::Notice, "saved", t0 + 1s)) << "given again, it stays its time again";
  EXPECT_EQ(messages.Lines(t0 + 2500ms), (Lines{"saved", "PAUSED", "x4"}));
  EXPECT_EQ(messages.Lines(t0 + 3s), (Lines{"PAUSED", "x4"}));
  EXPECT_EQ(messages.NextLeave(), std::nullopt);

  EXPECT_TRUE(messages.Clear(MessageSlot::Pause));
  EXPECT_TRUE(messages.Show(MessageSlot::GameOver, "Score 300", t0 + 3s));
  EXPECT_EQ(messages.Lines(t0 + 1h), (Lines{"Score 300", "x4"}));
  EXPECT_TRUE(messages.Show(MessageSlot::Replay, "", t0 + 1h)) << "an empty line clears";
  EXPECT_EQ(messages.Lines(t0 + 1h), (Lines{"Score 300"}));

  WindowMessages none(false);
  EXPECT_FALSE(none.Show(MessageSlot::Pause, "PAUSED", t0));
  EXPECT_FALSE(none.Show(MessageSlot::Notice, "saved", t0));
  EXPECT_EQ(none.Lines(t0), Lines{});
  EXPECT_EQ(none.NextLeave(), std::nullopt);
}

// The letters of row `line`, column `column` (the band's own first column
// included) as the 14 rows of a glyph, read back from the band's pixels.
std::array<uint8_t, 14> LetterAt(const MessageBand& band, int line, int column, int raised = 0) {
  std::array<uint8_t, 14> rows{};
  const int top = line * kBandLineHeight + 2 - raised;
  for (int r = 0; r < 14; ++r)
    for (int b = 0; b < 8; ++b)
      if (top + r >= 0 && band.pixels[(top + r) * band.width + column * 8 + b] == kLetterColour) rows[r] |= 0x80 >> b;
  return rows;
}

// Each line in the game's own letters, centred, with a letter's room on
// each side; text is read as UTF-8, the middle dot drawn as the raised full
// stop, anything the font lacks as "?"; a line longer than the room is cut.
TEST(WindowMessages, TheBandIsTheGamesOwnLettersLineByLine) {
  const MessageBand band = DrawMessageBand({"Ab", "x\xc2\xb7y", "\xe2\x82\xac\xff\t"}, GlyphFor, 80);
  ASSERT_EQ(band.width, (3 + 2) * 8);
  ASSERT_EQ(band.height, 3 * kBandLineHeight);
  EXPECT_EQ(LetterAt(band, 0, 0), GlyphFor(' ')) << "the room before";
  // "Ab" is two letters in a room of three: centred, it starts half a letter in.
  std::array<uint8_t, 14> a{}, b{};
  const int left = (band.width - 2 * 8) / 2;
  for (int r = 0; r < 14; ++r)
    for (int x = 0; x < 8; ++x) {
      if (band.pixels[(2 + r) * band.width + left + x] == kLetterColour) a[r] |= 0x80 >> x;
      if (band.pixels[(2 + r) * band.width + left + 8 + x] == kLetterColour) b[r] |= 0x80 >> x;
    }
  EXPECT_EQ(a, GlyphFor('A'));
  EXPECT_EQ(b, GlyphFor('b'));
  EXPECT_EQ(LetterAt(band, 1, 1), GlyphFor('x'));
  EXPECT_EQ(LetterAt(band, 1, 2, 4), GlyphFor('.')) << "the middle dot";
  EXPECT_EQ(LetterAt(band, 1, 3), GlyphFor('y'));
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(LetterAt(band, 2, column), GlyphFor('?')) << column;
  for (const uint32_t pixel : band.pixels) ASSERT_TRUE(pixel == kBandColour || pixel == kLetterColour);

  const MessageBand cut = DrawMessageBand({std::string(100, 'W')}, GlyphFor, 80);
  EXPECT_EQ(cut.width, 80 * 8) << "cut to the room the window has";
  EXPECT_EQ(LetterAt(cut, 0, 78), GlyphFor('W'));
  EXPECT_EQ(DrawMessageBand({}, GlyphFor, 80).width, 0);
}

// The letters are enlarged by whole numbers: as many across as the area
// holds the picture, and down as much more as its pixels are taller.
TEST(WindowMessages, LettersAreEnlargedByWholeNumbersAsThePictureIs) {
  const struct {
    PixelRect area;
    PixelSize scale;
  } cases[] = {
      {{0, 0, 640, 480}, {1, 1}},   {{0, 0, 1280, 960}, {2, 3}},  {{240, 0, 1440, 1080}, {2, 3}},
      {{480, 0, 2880, 2160}, {4, 5}}, {{0, 0, 320, 240}, {1, 1}},  {{0, 0, 640, 350}, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LetterScale(c.area), c.scale) << c.area.width << " x " << c.area.height;
  }
}

}  // namespace
}  // namespace vq::host
