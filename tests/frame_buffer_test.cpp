#include "host/sdl/frame_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vq::host {
namespace {

// One drawing: the pixels it sets, and the rows it tells as changed.
struct Stroke {
  int x, y;
  uint8_t colour;
};

void Draw(FrameBuffer& frame, const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes) {
    uint8_t* p = frame.Lock();
    p[s.y * kScreenWidth + s.x] = s.colour;
    ChangedRows row;
    row.Add(s.y);
    frame.Unlock(row);
  }
}

// The frame as the main thread shows it: black, then brought up to date.
struct Shown {
  FramePixels pixels{};
  ChangedColumns changed{};
  std::chrono::steady_clock::time_point at{};
  bool Take(FrameBuffer& frame) {
    changed = {};
    return frame.TakeChanges(pixels, changed, at);
  }
};

// Before it sleeps, the game's thread tells whether its drawing since the
// last look changed the picture the main thread took; rows that end as
// they were shown are nothing to show, those that differ are, until taken.
TEST(FrameBufferTest, OnlyDrawingThatChangesThePictureTakenIsToBeShown) {
  const struct {
    const char* what;
    std::vector<Stroke> before;  // drawn, looked at and taken first
    std::vector<Stroke> drawn;
    bool to_show;
  } cases[] = {
      {"a pixel drawn again in its colour", {{10, 20, 4}}, {{10, 20, 4}}, false},
      {"a pixel wiped and drawn again", {{10, 20, 4}}, {{10, 20, 0}, {10, 20, 4}}, false},
      {"a pixel drawn anew", {}, {{10, 20, 4}}, true},
      {"a pixel drawn anew beside one drawn again", {{10, 20, 4}}, {{10, 20, 4}, {11, 21, 2}}, true},
      {"a pixel wiped", {{639, 349, 4}}, {{639, 349, 0}}, true},
      {"a pixel drawn and wiped on the first row", {}, {{0, 0, 9}, {0, 0, 0}}, false},
  };
  for (const auto& c : cases) {
    FrameBuffer frame;
    Shown shown;
    Draw(frame, c.before);
    frame.Settle();
    shown.Take(frame);
    Draw(frame, c.drawn);
    EXPECT_EQ(frame.Settle(), c.to_show) << c.what;
    EXPECT_EQ(frame.Settle(), c.to_show) << c.what << ": until taken";
    EXPECT_EQ(shown.Take(frame), c.to_show) << c.what;
    EXPECT_FALSE(frame.Settle()) << c.what << ": once taken";
    EXPECT_EQ(shown.pixels, frame.Copy()) << c.what;
  }
}

// Rows drawn that the game's thread has not looked at yet are taken all the
// same, and what differs in them is shown; a cleared frame is to be shown
// whole.
TEST(FrameBufferTest, TheMainThreadTakesRowsNotLookedAtAndAClearedFrame) {
  FrameBuffer frame;
  Shown shown;
  Draw(frame, {{5, 7, 3}, {6, 8, 0}});
  EXPECT_TRUE(frame.HasChanges());
  EXPECT_TRUE(shown.Take(frame));
  EXPECT_EQ(shown.changed[7].first, 5);
  EXPECT_EQ(shown.changed[7].last, 5);
  EXPECT_GT(shown.changed[8].first, shown.changed[8].last) << "a row drawn as it was shown";
  EXPECT_FALSE(frame.HasChanges());
  EXPECT_FALSE(frame.Settle()) << "what the main thread took is no news";

  frame.Clear();
  EXPECT_TRUE(frame.Settle()) << "a cleared frame is shown again";
  EXPECT_TRUE(shown.Take(frame));
  EXPECT_EQ(shown.pixels, FramePixels{});
}

}  // namespace
}  // namespace vq::host
