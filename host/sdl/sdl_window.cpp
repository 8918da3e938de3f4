#include "host/sdl/sdl_window.h"

#include <future>
#include <string>
#include <utility>

#include "host/sdl/window_icon.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/x11_connection.h"

namespace vq::host {
namespace {

using std::chrono::steady_clock;

constexpr char kWindowTitle[] = "VORANTHEL QUODA";
constexpr char kPausedWindowTitle[] = "VORANTHEL QUODA (paused: press a key)";
constexpr char kNoFullScreen[] = "vorquoda: no window manager here makes the window full screen; it stays a window";
constexpr PixelSize kSmallestWindow{160, 120};

PixelSize UsableDesktop() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) return {usable.w, usable.h};
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return {mode.w, mode.h};
  return kBaseWindowSize;
}

steady_clock::duration RefreshPeriod(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 240)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

// The icon is drawn on a thread of its own from now on, while the window is
// made. Not before: SDL's video, started before the window, sets variables
// of the environment as it starts, which no other thread may read meanwhile
// (the C library's environment is not safe to change while another thread
// reads it).
std::future<WindowIcon> DrawnMeanwhile(const std::function<WindowIcon()>& draw) {
  if (!draw) return {};
  return std::async(std::launch::async, draw);
}

}  // namespace

SdlWindow::SdlWindow(SdlVideo& video, Console& console, const SdlMachineOptions& options)
    : video_(video),
      console_(console),
      scale_(options.scale),
      start_full_screen_(options.fullscreen),
      icon_(DrawnMeanwhile(options.draw_icon)),
      glyph_(options.glyph) {}

bool SdlWindow::Open() {
  if (window_) return true;
  if (!video_.ready()) return false;
  if (!Make()) return false;
  picture_.emplace(window_, renderer_, glyph_);
  if (!picture_->made()) {
    Close();
    return false;
  }
  x11_fd_ = X11ConnectionOf(window_);
  open_.store(true);
  return true;
}

void SdlWindow::Show(FrameBuffer& frame) {
  if (!window_ || shown_) return;
  shown_ = true;
  if (start_full_screen_ && !FullScreenCanBeHad()) SDL_SetWindowFullscreen(window_, 0);
  fullscreen_.store(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
  picture_->ReadyWhile(frame, [&] { SDL_ShowWindow(window_); });
  picture_->KeepRefreshes(RefreshPeriod(window_));
}

// Without a window manager that makes windows full screen, asking for it
// would change only SDL's idea of the window's size, and the picture would
// be drawn for a screen the window does not cover: the window stays as it is.
bool SdlWindow::FullScreenCanBeHad() {
  if (X11FullScreenOffered(window_)) return true;
  console_.TellTerminal(kNoFullScreen);
  return false;
}

// The window always fits the usable desktop; a scale asked for that does
// not fit is brought down, and the terminal told.
PixelSize SdlWindow::FittingSize() {
  const PixelSize desktop = UsableDesktop();
  const WindowFit fit = FitWindow(scale_, desktop);
  if (fit.reduced)
    console_.TellTerminal("vorquoda: --scale " + std::to_string(scale_) + " does not fit the desktop (" +
                          std::to_string(desktop.width) + " x " + std::to_string(desktop.height) +
                          "); the window is " + std::to_string(fit.size.width) + " x " +
                          std::to_string(fit.size.height));
  return fit.size;
}

bool SdlWindow::Make() {
  const PixelSize size = FittingSize();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;  // shown once it is known how
  if (start_full_screen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             flags);
  if (!window_) return false;
  windows_made_.fetch_add(1);
  SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
  // The window manager frames the window while the rest is made; a window
  // to be full screen waits for SDL, which makes it so as it shows it.
  if (!start_full_screen_) X11AskToMapNow(window_);
  // Where the renderer can wait for the display's refresh, it shows each
  // picture at the next one.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    Close();
    return false;
  }
  if (icon_.valid()) ShowIcon(window_, icon_.get());
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  std::lock_guard lock(name_mutex_);
  renderer_name_ = info.name ? info.name : "";
  return true;
}

void SdlWindow::Close() {
  picture_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_ && x11_fd_ >= 0 && X11WindowGone()) {
    // SDL keeps the remains of a window destroyed by another program.
    video_.Lose();
  } else if (window_) {
    SDL_DestroyWindow(window_);
  }
  if (x11_fd_ >= 0) X11LetGoOfWindow();
  Forget();
}

void SdlWindow::Forget() {
  if (picture_) picture_->Abandon();
  picture_.reset();
  x11_fd_ = -1;
  renderer_ = nullptr;
  window_ = nullptr;
  shown_ = false;
  open_.store(false);
  fullscreen_.store(false);
}

// A lost connection to the display: nothing more is asked of it. A window
// destroyed by another program: what SDL keeps of it is let go.
bool SdlWindow::NoticeLoss() {
  if (!window_) return false;
  if (X11ConnectionLost()) {
    Forget();
    video_.Lose();
    console_.TellTerminal("vorquoda: the connection to the display was lost");
    return true;
  }
  if (X11WindowLost()) {
    Close();
    console_.TellTerminal("vorquoda: the window was destroyed by another program");
    return true;
  }
  return false;
}

void SdlWindow::TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (!picture_) break;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
        picture_->Resend();
      } else {
        picture_->Repaint();  // resized, full screen, restored, ...
      }
      break;
    case SDL_SYSWMEVENT:
      X11TakeSystemEvent(*event.syswm.msg);
      break;
    case SDL_RENDER_TARGETS_RESET:
      if (picture_) picture_->TargetsReset();
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (picture_) picture_->MakeTextures();
      break;
    default:
      break;
  }
}

void SdlWindow::ToggleFullScreen() {
  if (!window_) return;
  const bool to_full = !fullscreen_.load();
  if (to_full && !FullScreenCanBeHad()) return;
  if (SDL_SetWindowFullscreen(window_, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_.store(to_full);
  picture_->Repaint();
}

void SdlWindow::ShowPaused(bool paused) {
  if (window_) SDL_SetWindowTitle(window_, paused ? kPausedWindowTitle : kWindowTitle);
}

void SdlWindow::ShowMessages(std::vector<std::string> lines) {
  if (picture_) picture_->ShowMessages(std::move(lines));
}

std::optional<steady_clock::time_point> SdlWindow::EarliestPresent() const {
  if (!picture_) return std::nullopt;
  return picture_->EarliestPresent();
}

void SdlWindow::Present(FrameBuffer& frame) {
  if (!picture_) return;
  const std::optional<WindowPicture::Presented> shown = picture_->Present(frame);
  if (!shown) return;
  presents_.fetch_add(1);
  if (shown->drawn_at) present_delay_.store(std::chrono::duration_cast<Time>(shown->at - *shown->drawn_at).count());
}

std::string SdlWindow::renderer_name() const {
  std::lock_guard lock(name_mutex_);
  return renderer_name_;
}

}  // namespace vq::host
