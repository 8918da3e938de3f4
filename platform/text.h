// Text on the 80 x 25 grid of 8 x 14 cells over the graphics screen, or as
// bytes on a redirected standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/real.h"
#include "platform/screen.h"

namespace vq {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextWindowBottom = 24;  // rows 1..24 scroll; row 25 never does

struct TextCursor {
  uint8_t Row = 1;
  uint8_t Column = 1;  // 81: the last character went into column 80
};

class Text {
 public:
  Text(Screen& screen, host::Console& console) : screen_(screen), console_(console) {}

  // "Illegal function call" outside rows 1..25, columns 1..80.
  void SetTextCursor(int row, int column);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void PrintNumber(Real value);
  // A line end on its own (the fatal report uses it).
  void LineEnd();

  // Back to row 1, column 1 (clearing the screen does this).
  void ResetCursor();
  TextCursor cursor() const { return cursor_; }

 private:
  bool ToStream() const;
  void PrintItem(std::string_view item);
  void PrintItemOnScreen(std::string_view item);
  void PrintItemToStream(std::string_view item);
  // Repaints the whole cell at the cursor with the character's glyph.
  void PutCharacter(Canvas& canvas, unsigned char c);
  void EndLineOnScreen(Canvas* canvas);

  Screen& screen_;
  host::Console& console_;
  TextCursor cursor_;
  int stream_column_ = 1;  // the column of the written stream, when redirected
  // The last number printed and its text: the score is printed every pass
  // and changes seldom.
  uint32_t number_bits_ = 0;
  std::string number_text_;
};

}  // namespace vq
