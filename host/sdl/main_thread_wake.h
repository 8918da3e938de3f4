// The wake-ups of the window's main thread. It sleeps on a descriptor of its
// own (beside the end request and the window's connection), or in SDL's own
// wait where the window's events come through a connection of another kind;
// any thread wakes it through the descriptor, and with an event as well
// while it sleeps in SDL's wait.
//
// A request, the end or an event pushed always wakes it. Drawn changes share
// a wake-up: one already on its way, or a present waiting for the display's
// next refresh, takes them all. A drawing wakes it only once the game's
// thread has looked whether it changed the picture, before it sleeps, or
// kDrawingWait after the drawing if the game's thread goes on without
// sleeping (on a timer the main thread sleeps on too).
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>

#include "host/sdl/sdl_video.h"

namespace vq::host {

class MainThreadWake {
 public:
  // On the main thread, once SDL's video is started.
  explicit MainThreadWake(const SdlVideo& video);
  ~MainThreadWake();
  MainThreadWake(const MainThreadWake&) = delete;
  MainThreadWake& operator=(const MainThreadWake&) = delete;

  // From any thread: the main thread looks at requests, the end and SDL's
  // events at once.
  void Wake();
  // From any thread, for a drawn change: wakes it unless a wake-up is on its
  // way already.
  void WakeForChange();

  // The longest a drawing waits for the game's thread to look at it.
  static constexpr std::chrono::milliseconds kDrawingWait{2};
  // On the game's thread, for the first drawing since the rows were last
  // looked at: the main thread wakes in kDrawingWait, unless told first
  // (at once where it sleeps in SDL's wait).
  void WakeForDrawing();
  // On the game's thread, once it looked at what it drew: whether that
  // changed the picture.
  void DrawingLookedAt(bool changed);

  // On the main thread. What it sleeps on.
  int descriptor() const { return fd_; }
  // And the timer of a drawing not looked at in time.
  int timer_descriptor() const { return timer_fd_; }
  // After the timer's descriptor was found readable.
  void TakeTimer();
  // Whether it sleeps in SDL's own wait, where a wake-up must come as an
  // event too.
  void SleepInSdl(bool in_sdl) { push_.store(in_sdl); }
  // Takes the wake-ups sent, after a sleep. While a present waits for the
  // next refresh, more changes need not wake the main thread: that present
  // takes them all.
  void Take(bool present_waiting);
  // A present is about to take what was drawn: a change drawn from here on
  // wakes the main thread again.
  void ChangesTaken() { pending_.store(false); }

 private:
  void Send();
  static int NoticePush(void* wake, SDL_Event* event);

  void SetTimer(std::chrono::nanoseconds in);

  const int fd_;
  const int timer_fd_;
  bool timer_set_ = false;  // on the game's thread
  std::atomic<bool> pending_{false};  // a wake-up is on its way
  std::atomic<bool> push_{false};     // a wake-up comes as an event too
  Uint32 event_type_ = 0;
  SDL_threadID main_thread_ = 0;
  bool watching_ = false;  // pushes of other threads
};

}  // namespace vq::host
