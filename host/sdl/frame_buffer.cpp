#include "host/sdl/frame_buffer.h"

#include <cstring>
#include <optional>

namespace vq::host {
namespace {

// The first and last column at which two rows differ; nullopt when equal.
std::optional<ColumnRange> DifferingColumns(const uint8_t* a, const uint8_t* b) {
  if (std::memcmp(a, b, kScreenWidth) == 0) return std::nullopt;
  ColumnRange c{0, kScreenWidth - 1};
  while (a[c.first] == b[c.first]) ++c.first;
  while (a[c.last] == b[c.last]) --c.last;
  return c;
}

}  // namespace

void FrameBuffer::Clear() {
  std::lock_guard lock(mutex_);
  pixels_.fill(0);
  changed_ = ChangedRows::All();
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
  if (!changed_.any()) changed_at_ = std::chrono::steady_clock::now();
  changed_.Add(changed);
  mutex_.unlock();
  return true;
}

bool FrameBuffer::HasChanges() {
  std::lock_guard lock(mutex_);
  return changed_.any();
}

bool FrameBuffer::TakeChanges(FramePixels& shown, ChangedColumns& changed,
                              std::chrono::steady_clock::time_point& changed_at) {
  std::lock_guard lock(mutex_);
  const ChangedRows rows = changed_;
  if (!rows.any()) return false;
  changed_ = ChangedRows{};
  changed_at = changed_at_;
  bool any = false;
  for (int y = rows.first; y <= rows.last; ++y) {
    uint8_t* row_shown = &shown[y * kScreenWidth];
    const uint8_t* drawn = &pixels_[y * kScreenWidth];
    const std::optional<ColumnRange> columns = DifferingColumns(drawn, row_shown);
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
