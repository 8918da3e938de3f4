// The frame buffer between the two threads: the game's thread draws on it
// and tells which rows it changed; the main thread takes the pixels that
// differ from the picture it last showed, and a screenshot copies it whole.
#pragma once

#include <array>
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
  // On the game's thread. All black, all to be shown again.
  void Clear();
  // The pixels, for drawing until Unlock.
  uint8_t* Lock();
  // True when `changed` holds a row: the main thread has something to show.
  bool Unlock(ChangedRows changed);

  // On the main thread. Whether rows were drawn on since the last look.
  bool HasChanges();
  // Brings `shown` up to date with the drawing since the last look, and
  // tells in `changed` the columns of each row that differ and in
  // `changed_at` when the first drawing among them came; false when the
  // drawing left every pixel as `shown` has it.
  bool TakeChanges(FramePixels& shown, ChangedColumns& changed, std::chrono::steady_clock::time_point& changed_at);
  FramePixels Copy();

 private:
  std::mutex mutex_;  // held from Lock to Unlock; guards what follows
  FramePixels pixels_{};
  ChangedRows changed_;  // the rows drawn on since the main thread last looked
  std::chrono::steady_clock::time_point changed_at_{};  // when changed_ became non-empty
};

}  // namespace vq::host
