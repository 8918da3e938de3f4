/*
 * Keeps one line per slot behind a mutex, so that threads may write while another reads. No timer
 * runs here: a notice past its time is dropped when Lines is next called, and NextLeave tells from
 * when that call will drop it.
 */
#include "host/sdl/window_messages.h"

#include <utility>

namespace vq::host {

bool WindowMessages::Show(MessageSlot slot, std::string text, SteadyTime now) {
  if (!shown_) return false;
  std::lock_guard lock(mutex_);
  std::string& line = lines_[static_cast<int>(slot)];
  if (slot == MessageSlot::Notice && !text.empty()) {
    // A notice given again stays its whole time again.
    notice_leaves_ = now + kNoticeTime;
    line = std::move(text);
    return true;
  }
  if (line == text) return false;
  line = std::move(text);
  return true;
}

std::vector<std::string> WindowMessages::Lines(SteadyTime now) {
  std::lock_guard lock(mutex_);
  std::string& notice = lines_[static_cast<int>(MessageSlot::Notice)];
  if (!notice.empty() && now >= notice_leaves_) notice.clear();
  std::vector<std::string> shown;
  for (const std::string& line : lines_)
    if (!line.empty()) shown.push_back(line);
  return shown;
}

std::optional<WindowMessages::SteadyTime> WindowMessages::NextLeave() const {
  std::lock_guard lock(mutex_);
  if (lines_[static_cast<int>(MessageSlot::Notice)].empty()) return std::nullopt;
  // This may already lie in the past, as only Lines and Show empty the slot.
  return notice_leaves_;
}

}  // namespace vq::host
