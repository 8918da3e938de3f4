/*
 * Keeps the picture being drawn beside a copy of what was last taken, and tracks rows in two sets
 * under one mutex. Unlock puts rows in drawn_; Settle moves those that differ from the copy to
 * to_take_ and drops the rest. TakeChanges empties both sets, so it also works when Settle has not
 * run since the last drawing.
 */
#include "host/sdl/frame_buffer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vq::host {
namespace {

using std::chrono::steady_clock;

uint8_t* Row(FramePixels& pixels, int y) { return &pixels[y * kScreenWidth]; }

// The first and last column at which two rows differ; nullopt when equal.
std::optional<ColumnRange> DifferingColumns(const uint8_t* a, const uint8_t* b) {
  if (std::memcmp(a, b, kScreenWidth) == 0) return std::nullopt;
  // The rows are known to differ, so both scans stop inside the row: differences at columns 3 and
  // 7 give {3, 7}.
  ColumnRange c{0, kScreenWidth - 1};
  while (a[c.first] == b[c.first]) ++c.first;
  while (a[c.last] == b[c.last]) --c.last;
  return c;
}

}  // namespace

void FrameBuffer::Rows::Add(ChangedRows rows) {
  rows.first = std::max(rows.first, 0);
  rows.last = std::min(rows.last, kScreenHeight - 1);
  for (int y = rows.first; y <= rows.last; ++y) Set(y);
}

void FrameBuffer::Rows::Set(int y) {
  each.set(y);
  span.Add(y);
}

void FrameBuffer::Clear() {
  std::lock_guard lock(mutex_);
  pixels_.fill(0);
  drawn_.Reset();
  // taken_ keeps its old pixels; with every row in to_take_, Settle compares none of them and the
  // next take refreshes them all.
  to_take_.Add(ChangedRows::All());
  changed_at_ = steady_clock::now();
}

uint8_t* FrameBuffer::Lock() {
  mutex_.lock();
  return pixels_.data();
}

bool FrameBuffer::Unlock(ChangedRows changed) {
  if (!changed.any()) {
    mutex_.unlock();
    return false;
  }
  const bool first = !drawn_.any();
  if (first) drawn_at_ = steady_clock::now();
  drawn_.Add(changed);
  mutex_.unlock();
  return first;
}

bool FrameBuffer::Settle() {
  std::lock_guard lock(mutex_);
  for (int y = drawn_.span.first; y <= drawn_.span.last; ++y) {
    if (!drawn_.each[y] || to_take_.each[y] || std::memcmp(Row(pixels_, y), Row(taken_, y), kScreenWidth) == 0)
      continue;
    // Tested before Set, which makes to_take_ non-empty; later rows must not move the time.
    if (!to_take_.any()) changed_at_ = drawn_at_;
    to_take_.Set(y);
  }
  drawn_.Reset();
  return to_take_.any();
}

bool FrameBuffer::HasChanges() {
  std::lock_guard lock(mutex_);
  return drawn_.any() || to_take_.any();
}

bool FrameBuffer::TakeChanges(FramePixels& shown, ChangedColumns& changed,
                              std::chrono::steady_clock::time_point& changed_at) {
  std::lock_guard lock(mutex_);
  if (!drawn_.any() && !to_take_.any()) return false;
  // The time of an empty set is stale, so the earlier of the two counts only when both hold rows.
  changed_at = !to_take_.any() ? drawn_at_ : !drawn_.any() ? changed_at_ : std::min(drawn_at_, changed_at_);
  ChangedRows span = drawn_.span;
  span.Add(to_take_.span);
  const std::bitset<kScreenHeight> rows = drawn_.each | to_take_.each;
  drawn_.Reset();
  to_take_.Reset();
  bool any = false;
  for (int y = span.first; y <= span.last; ++y) {
    if (!rows[y]) continue;
    const uint8_t* drawn = Row(pixels_, y);
    std::memcpy(Row(taken_, y), drawn, kScreenWidth);
    uint8_t* row_shown = Row(shown, y);
    const std::optional<ColumnRange> columns = DifferingColumns(drawn, row_shown);
    // A row drawn back to what is shown is skipped, and its entry in `changed` stays as the caller
    // passed it.
    if (!columns) continue;
    std::memcpy(row_shown + columns->first, drawn + columns->first, columns->last - columns->first + 1);
    changed[y] = *columns;
    any = true;
  }
  return any;
}

FramePixels FrameBuffer::Copy() {
  std::lock_guard lock(mutex_);
  return pixels_;
}

}  // namespace vq::host
