// The game's window, on the main thread: made when the game opens its
// display and closed when it closes it, always fitting the usable desktop,
// full screen where a window manager offers it, titled to show the pause,
// watched through its connection to the X server for the display or the
// window lost; and the picture it presents (window_picture.h), over which
// it alone draws what the host tells the player.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sdl/frame_buffer.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/window_options.h"
#include "host/sdl/window_picture.h"

namespace vq::host {

class SdlWindow {
 public:
  // `video` started already; the icon of `options` is drawn on a thread of
  // its own from now on.
  SdlWindow(SdlVideo& video, Console& console, const SdlMachineOptions& options);
  ~SdlWindow() { Close(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Makes the window, unless it is open already; false when it cannot be.
  // It is drawn into from now on, and shown once Show is called.
  bool Open();
  // Puts the window made by Open on the screen, in full screen if asked and
  // offered: waits for the window manager to map it, and meanwhile draws
  // what `frame` holds by then into the window's pixels, for the first
  // picture.
  void Show(FrameBuffer& frame);
  void Close();
  // From any thread.
  bool IsOpen() const { return open_.load(); }

  // The window's connection to the X server, to sleep on; -1 when there is
  // none (no window, or not on X11).
  int connection() const { return x11_fd_; }
  // True once the connection to the display or the window itself was lost:
  // the terminal is told, and what is left of the window let go.
  bool NoticeLoss();

  // SDL's events about the window itself.
  void TakeEvent(const SDL_Event& event);
  // Alt+Enter.
  void ToggleFullScreen();
  void ShowPaused(bool paused);

  // When the next picture may be presented; nullopt with no window.
  std::optional<std::chrono::steady_clock::time_point> EarliestPresent() const;
  // The window's messages over the picture, top to bottom (window_messages.h).
  void ShowMessages(std::vector<std::string> lines);
  // The next present draws more than the frame's changes: the whole window,
  // or messages that changed.
  bool NeedsDrawing() const { return picture_ && picture_->NeedsDrawing(); }
  // Presents what changed in `frame` since the last picture, if anything.
  void Present(FrameBuffer& frame);

  // For tests and measurements: how many windows were made and how many
  // times the window was shown anew, whether it is full screen, the renderer
  // in use, and the time from the drawing of a change to the showing of it,
  // for the last change shown. From any thread.
  long windows_made() const { return windows_made_.load(); }
  long presents() const { return presents_.load(); }
  bool IsFullScreen() const { return fullscreen_.load(); }
  std::string renderer_name() const;
  Time last_present_delay() const { return Time(present_delay_.load()); }

 private:
  bool Make();
  PixelSize FittingSize();
  bool FullScreenCanBeHad();
  void Forget();  // without a word to SDL

  SdlVideo& video_;
  Console& console_;
  const int scale_;
  const bool start_full_screen_;
  const std::shared_future<WindowIcon> icon_;  // drawing, or drawn; none without one
  const GlyphOf glyph_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int x11_fd_ = -1;
  std::optional<WindowPicture> picture_;

  std::atomic<bool> open_{false};
  bool shown_ = false;  // Show was called for the window made
  std::atomic<bool> fullscreen_{false};
  std::atomic<long> windows_made_{0};
  std::atomic<long> presents_{0};
  std::atomic<int64_t> present_delay_{0};  // nanoseconds
  mutable std::mutex name_mutex_;  // guards the renderer's name
  std::string renderer_name_;
};

}  // namespace vq::host
