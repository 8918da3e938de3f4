// SDL's video for as long as the window machine lives, started when it is
// built: SDL's software renderer preferred, SDL's own signal handlers left
// out (the machine has its own), and a video driver that shows nothing
// counted as no display at all unless SDL_VIDEODRIVER names it. At its end
// SDL itself is let go, unless the display was lost.
#pragma once

namespace vq::host {

class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Whether there is a display to open a window on.
  bool ready() const { return ready_; }
  // Whether the driver draws through X11.
  bool x11() const { return x11_; }
  // Whether the driver has no events of its own (offscreen, dummy): every
  // event on it is pushed.
  bool pushed_events_only() const { return pushed_events_only_; }

  // The display, or the window on it, went away: SDL is asked nothing more
  // about it, not even to end, which would close a window SDL still holds
  // of the lost display.
  void Lose();

 private:
  bool ready_ = false;
  bool x11_ = false;
  bool pushed_events_only_ = false;
  bool lost_ = false;
};

}  // namespace vq::host
