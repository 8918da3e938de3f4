#include "host/sdl/main_thread_wake.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace vq::host {

MainThreadWake::MainThreadWake(const SdlVideo& video)
    : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), timer_fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  if (!video.ready()) return;
  event_type_ = SDL_RegisterEvents(1);
  main_thread_ = SDL_ThreadID();
  watching_ = video.pushed_events_only();
  if (watching_) SDL_AddEventWatch(&MainThreadWake::NoticePush, this);
}

MainThreadWake::~MainThreadWake() {
  if (watching_) SDL_DelEventWatch(&MainThreadWake::NoticePush, this);
  if (fd_ >= 0) close(fd_);
  if (timer_fd_ >= 0) close(timer_fd_);
}

void MainThreadWake::Wake() {
  pending_.store(true);
  Send();
}

void MainThreadWake::WakeForChange() {
  if (!pending_.exchange(true)) Send();
}

void MainThreadWake::WakeForDrawing() {
  if (push_.load() || timer_fd_ < 0) return WakeForChange();
  SetTimer(kDrawingWait);
  timer_set_ = true;
}

void MainThreadWake::DrawingLookedAt(bool changed) {
  if (std::exchange(timer_set_, false)) SetTimer(std::chrono::nanoseconds::zero());
  if (changed) WakeForChange();
}

// Zero stops the timer; setting it forgets whether it went off before.
void MainThreadWake::SetTimer(std::chrono::nanoseconds in) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(in.count() / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(in.count() % 1'000'000'000);
  timerfd_settime(timer_fd_, 0, &when, nullptr);
}

void MainThreadWake::TakeTimer() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(timer_fd_, &count, sizeof count);
}

void MainThreadWake::Send() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
  if (push_.load()) {
    SDL_Event wake{};
    wake.type = event_type_;
    SDL_PushEvent(&wake);
  }
}

void MainThreadWake::Take(bool present_waiting) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
  if (!present_waiting) pending_.store(false);
}

// On a video driver with no events of its own, another thread's push of an
// event wakes the main thread, as a drawn change does. (What the main thread
// pushes itself, SDL's mark of the end of each look at the queue among it,
// it takes before it sleeps.)
int MainThreadWake::NoticePush(void* wake, SDL_Event*) {
  auto& w = *static_cast<MainThreadWake*>(wake);
  if (SDL_ThreadID() != w.main_thread_) w.Wake();
  return 0;
}

}  // namespace vq::host
