// The frame buffer between the two threads: the game's thread draws on it
// and tells which rows it changed; the main thread takes the pixels that
// differ from the picture it last showed, and a screenshot copies it whole.
//
// Much of the game's drawing in a run of passes leaves pixels as they were
// (a plane wiped and drawn again where it was, between its steps of a whole
// pixel): before it sleeps, the game's thread looks at the rows it drew, and
// only rows that differ from the picture last taken are something to show.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "host/host.h"

namespace vq::host {

// The columns of a row that changed; none when `last` is below `first`.
struct ColumnRange {
  int first = kScreenWidth;
  int last = -1;
};
using ChangedColumns = std::array<ColumnRange, kScreenHeight>;
using FramePixels = std::array<uint8_t, kPixelCount>;

class FrameBuffer {
 public:
  // On the game's thread. All black, all to be shown again (a new picture
  // starts from here: it shows black until it takes the changes).
  void Clear();
  // The pixels, for drawing until Unlock.
  uint8_t* Lock();
  // Notes the rows of `changed` as drawn on. True for the first drawing
  // since the last look at the rows, by either thread.
  bool Unlock(ChangedRows changed);
  // Between drawings, before the game's thread sleeps: looks at the rows
  // drawn on since the last look, and tells whether any of them, or of
  // those found before, holds pixels that the main thread has not taken.
  bool Settle();

  // On the main thread. Whether rows were drawn on since the last look.
  bool HasChanges();
  // Brings `shown` up to date with the drawing since the last look, and
  // tells in `changed` the columns of each row that differ and in
  // `changed_at` when the first drawing among them came; false when the
  // drawing left every pixel as `shown` has it. `shown` is the picture
  // this brought up to date last, or all black after Clear.
  bool TakeChanges(FramePixels& shown, ChangedColumns& changed, std::chrono::steady_clock::time_point& changed_at);
  FramePixels Copy();

 private:
  // Rows of the picture, and their span.
  struct Rows {
    std::bitset<kScreenHeight> each;
    ChangedRows span;
    void Add(ChangedRows rows);
    void Set(int y);
    bool any() const { return span.any(); }
    void Reset() { *this = Rows{}; }
  };

  std::mutex mutex_;  // held from Lock to Unlock; guards what follows
  FramePixels pixels_{};
  FramePixels taken_{};  // the pixels as the main thread last took them
  Rows drawn_;           // drawn on since the last look, by neither thread
  Rows to_take_;         // found to differ from taken_, or all after Clear
  std::chrono::steady_clock::time_point drawn_at_{};    // when drawn_ became non-empty
  std::chrono::steady_clock::time_point changed_at_{};  // when to_take_'s first drawing came
};

}  // namespace vq::host
