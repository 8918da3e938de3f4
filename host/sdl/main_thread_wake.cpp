#include "host/sdl/main_thread_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vq::host {

MainThreadWake::MainThreadWake(const SdlVideo& video) : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!video.ready()) return;
  event_type_ = SDL_RegisterEvents(1);
  main_thread_ = SDL_ThreadID();
  watching_ = video.pushed_events_only();
  if (watching_) SDL_AddEventWatch(&MainThreadWake::NoticePush, this);
}

MainThreadWake::~MainThreadWake() {
  if (watching_) SDL_DelEventWatch(&MainThreadWake::NoticePush, this);
  if (fd_ >= 0) close(fd_);
}

void MainThreadWake::Wake() {
  pending_.store(true);
  Send();
}

void MainThreadWake::WakeForChange() {
  if (!pending_.exchange(true)) Send();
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
