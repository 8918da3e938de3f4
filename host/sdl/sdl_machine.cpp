#include "host/sdl/sdl_machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "host/posix/screenshot.h"
#include "host/terminal_text.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/x11_connection.h"
#include "host/pc/pc_palette.h"
#include "host/sdl/window_icon.h"

namespace vq::host {
namespace {

using std::chrono::steady_clock;

constexpr char kWindowTitle[] = "VORANTHEL QUODA";
constexpr char kPlaysSilently[] = "vorquoda: no sound device could be opened; the game plays silently";
constexpr char kNoFullScreen[] = "vorquoda: no window manager here makes the window full screen; it stays a window";
constexpr char kPausedWindowTitle[] = "VORANTHEL QUODA (paused: press a key)";
// However quiet, the main thread looks at the signals this often.
constexpr int kSignalCheckMilliseconds = 100;
// On a video driver with no connection to sleep on, and no window, SDL's
// events are looked for this often.
constexpr int kSdlPollMilliseconds = 10;
// With no controller, one plugged in is looked for this often.
constexpr int kPlugInCheckMilliseconds = 1000;
constexpr PixelSize kSmallestWindow{160, 120};
constexpr PixelRect kWholePicture{0, 0, kScreenWidth, kScreenHeight};

uint32_t Argb(const Rgb& c) { return 0xff000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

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

}  // namespace

// ---- The display ----

bool SdlMachine::WindowDisplay::Open() {
  machine_.frame_.Clear();
  return machine_.AskMainThread(WindowRequest::Open);
}

void SdlMachine::WindowDisplay::Close() { machine_.AskMainThread(WindowRequest::Close); }

uint8_t* SdlMachine::WindowDisplay::LockPixels() {
  machine_.pause_.PassThrough(EndRequested);
  return machine_.frame_.Lock();
}

void SdlMachine::WindowDisplay::UnlockPixels(ChangedRows changed) {
  if (machine_.frame_.Unlock(changed)) machine_.wake_.WakeForChange();
}

// ---- The machine ----

SdlMachine::SdlMachine(SdlMachineOptions options)
    : console_(ClassifyStreams(ProbeStandardStreams())), options_(options) {
  if (video_.ready()) {
    SDL_StopTextInput();
    gamepads_.Start();
  }
  const bool silent = options_.mute || options_.volume == 0;
  speaker_.emplace(silent, options_.volume);
  if (!silent) {
    // Without an audio device the game runs on silently, and says so once.
    audio_ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio_ready_ || !speaker_->Start()) console_.TellTerminal(kPlaysSilently);
  }
}

SdlMachine::~SdlMachine() {
  CloseWindow();
  speaker_.reset();
  if (audio_ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlMachine::renderer_name() const {
  std::lock_guard lock(request_mutex_);
  return renderer_name_;
}

void SdlMachine::RequestQuit() {
  RequestEnd();
  waiters_told_ = true;
  pause_.Nudge();
  clock_.EndSleeps();
  keyboard_.EndWaits();
  wake_.Wake();
}

int SdlMachine::Run(const std::function<int()>& game) {
  int status = 255;
  std::thread game_thread([&] {
    int result = 255;
    try {
      result = game();
    } catch (const std::exception& e) {
      WriteFully(STDERR_FILENO, std::string("vorquoda: ") + e.what() + "\n");
    } catch (...) {
      WriteFully(STDERR_FILENO, "vorquoda: unexpected failure\n");
    }
    {
      std::lock_guard lock(request_mutex_);
      status = result;
      game_over_ = true;
    }
    wake_.Wake();
  });
  while (!GameOverAndServed()) {
    ServeRequests();
    NoticeEndRequest();
    TakeEvents();
    LookAtGamepads();
    NoticeDisplayLoss();
    PresentWhenDue();
    WaitForWork();
  }
  game_thread.join();
  CloseWindow();
  std::lock_guard lock(request_mutex_);
  game_over_ = false;
  return status;
}

bool SdlMachine::GameOverAndServed() {
  std::lock_guard lock(request_mutex_);
  return game_over_ && request_ == WindowRequest::None;
}

bool SdlMachine::AskMainThread(WindowRequest request) {
  std::unique_lock lock(request_mutex_);
  request_ = request;
  lock.unlock();
  wake_.Wake();
  lock.lock();
  answer_cv_.wait(lock, [&] { return request_ == WindowRequest::None; });
  return answer_;
}

void SdlMachine::ServeRequests() {
  WindowRequest request;
  {
    std::lock_guard lock(request_mutex_);
    request = request_;
  }
  if (request == WindowRequest::None) return;
  bool answer = true;
  if (request == WindowRequest::Open) {
    answer = OpenWindow();
  } else {
    CloseWindow();
  }
  {
    std::lock_guard lock(request_mutex_);
    answer_ = answer;
    request_ = WindowRequest::None;
  }
  answer_cv_.notify_all();
}

// Where SDL's events come from a connection of another kind than X11, the
// main thread sleeps in SDL's own wait.
bool SdlMachine::SleepsInSdl() const { return window_ && x11_fd_ < 0 && !video_.pushed_events_only(); }

// Sleeps until an event, a request, a drawn change or the end request
// arrives, or until a change already drawn may be shown.
void SdlMachine::WaitForWork() {
  if (SleepsInSdl()) {
    WaitInSdl();
    return;
  }
  TakeEvents();  // what the connection brought during the present
  pollfd waits[3];
  nfds_t count = 0;
  waits[count++] = {wake_.descriptor(), POLLIN, 0};
  if (!waiters_told_) waits[count++] = {EndRequestDescriptor(), POLLIN, 0};  // readable for good once raised
  if (x11_fd_ >= 0) waits[count++] = {x11_fd_, POLLIN, 0};
  poll(waits, count, MillisecondsToSleep());
  wake_.Take(present_waiting_);
}

// Where SDL's events come from a connection of another kind than X11, SDL's
// own wait: our wake-ups come to it as events, and the end request is looked
// at now and then.
void SdlMachine::WaitInSdl() {
  const int sleep = MillisecondsToSleep();
  SDL_Event event;
  const bool got = SDL_WaitEventTimeout(&event, sleep < 0 ? kSignalCheckMilliseconds : sleep);
  wake_.Take(present_waiting_);
  if (got) TakeEvent(event);
}

// Until the next change may be shown or the controllers are looked at; -1 for
// as long as nothing comes.
int SdlMachine::MillisecondsToSleep() const {
  std::optional<steady_clock::time_point> due = gamepads_.NextLook();
  if (present_waiting_ && (!due || earliest_present_ < *due)) due = earliest_present_;
  int sleep = -1;
  if (due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - steady_clock::now()).count();
    sleep = static_cast<int>(std::clamp<int64_t>(left, 0, kSignalCheckMilliseconds));
  }
  const int ask = MillisecondsBetweenAskingSdl();
  return ask >= 0 && (sleep < 0 || sleep > ask) ? ask : sleep;
}

// The events that come through no descriptor the main thread sleeps on
// come only by asking SDL: a test's own, a controller plugged in (those
// plugged in are looked at on their own beat).
int SdlMachine::MillisecondsBetweenAskingSdl() const {
  if (!video_.ready()) return -1;
  // A push wakes the main thread a moment before its event is in SDL's
  // queue, where it may not be yet when the main thread looks: it looks
  // again a while later.
  if (video_.pushed_events_only()) return kSignalCheckMilliseconds;
  if (!video_.x11() && !window_) return kSdlPollMilliseconds;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return kPlugInCheckMilliseconds;
  return -1;
}

void SdlMachine::NoticeEndRequest() {
  if (EndRequested() && !waiters_told_) RequestQuit();
}

// A lost connection to the display ends the game as closing the window
// does; nothing more is asked of the connection. So does the window
// destroyed by another program.
void SdlMachine::NoticeDisplayLoss() {
  if (!window_) return;
  if (X11ConnectionLost()) {
    ForgetWindow();
    video_.Lose();
    console_.TellTerminal("vorquoda: the connection to the display was lost");
  } else if (X11WindowLost()) {
    CloseWindow();
    console_.TellTerminal("vorquoda: the window was destroyed by another program");
  } else {
    return;
  }
  RequestQuit();
}

// ---- The window ----

bool SdlMachine::OpenWindow() {
  if (window_) return true;
  if (!video_.ready()) return false;
  if (!MakeWindow()) return false;
  MakeTextures();
  if (!picture_) {
    CloseWindow();
    return false;
  }
  x11_fd_ = X11ConnectionOf(window_);
  wake_.SleepInSdl(SleepsInSdl());
  if (options_.fullscreen && !FullScreenCanBeHad()) SDL_SetWindowFullscreen(window_, 0);
  fullscreen_.store(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
  SDL_ShowWindow(window_);
  frame_period_ = RefreshPeriod(window_);
  refresh_epoch_ = earliest_present_ = steady_clock::now();
  display_.open_.store(true);
  return true;
}

// Without a window manager that makes windows full screen, asking for it
// would change only SDL's idea of the window's size, and the picture would
// be drawn for a screen the window does not cover: the window stays as it is.
bool SdlMachine::FullScreenCanBeHad() {
  if (X11FullScreenOffered(window_)) return true;
  console_.TellTerminal(kNoFullScreen);
  return false;
}

// The window always fits the usable desktop; a scale asked for that does
// not fit is brought down, and the terminal told.
PixelSize SdlMachine::FittingWindowSize() {
  const PixelSize desktop = UsableDesktop();
  const WindowFit fit = FitWindow(options_.scale, desktop);
  if (fit.reduced)
    console_.TellTerminal("vorquoda: --scale " + std::to_string(options_.scale) + " does not fit the desktop (" +
                          std::to_string(desktop.width) + " x " + std::to_string(desktop.height) +
                          "); the window is " + std::to_string(fit.size.width) + " x " +
                          std::to_string(fit.size.height));
  return fit.size;
}

bool SdlMachine::MakeWindow() {
  const PixelSize size = FittingWindowSize();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;  // shown once it is known how
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             flags);
  if (!window_) return false;
  windows_made_.fetch_add(1);
  // Where the renderer can wait for the display's refresh, it shows each
  // picture at the next one.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    CloseWindow();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
  ShowIcon(window_, options_.icon);
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  std::lock_guard lock(request_mutex_);
  renderer_name_ = info.name ? info.name : "";
  return true;
}

void SdlMachine::CloseWindow() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_ && x11_fd_ >= 0 && X11WindowGone()) {
    // SDL keeps the remains of a window destroyed by another program.
    video_.Lose();
  } else if (window_) {
    SDL_DestroyWindow(window_);
  }
  if (x11_fd_ >= 0) X11LetGoOfWindow();
  ForgetWindow();
}

void SdlMachine::ForgetWindow() {
  wake_.SleepInSdl(false);
  x11_fd_ = -1;
  enlarged_ = picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  enlarged_size_ = {};
  display_.open_.store(false);
  fullscreen_.store(false);
}

void SdlMachine::MakeTextures() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
  enlarged_ = nullptr;
  enlarged_size_ = {};
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (!picture_) return;
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);  // opaque: copied, never blended
  Upload(kWholePicture);
  repaint_ = true;
}

bool SdlMachine::MakeRenderTargets() {
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0) return false;
  const PixelRect area = PictureArea({out_w, out_h});
  PixelSize wanted = SharpIntermediateSize({area.width, area.height});
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // Within what the renderer can hold, at least the picture itself.
    if (info.max_texture_width > 0 && wanted.width > info.max_texture_width)
      wanted.width = std::max(1, info.max_texture_width / kScreenWidth) * kScreenWidth;
    if (info.max_texture_height > 0 && wanted.height > info.max_texture_height)
      wanted.height = std::max(1, info.max_texture_height / kScreenHeight) * kScreenHeight;
  }
  if (wanted == enlarged_size_ && enlarged_) return true;
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, wanted.width,
                                wanted.height);
  enlarged_size_ = enlarged_ ? wanted : PixelSize{};
  if (enlarged_) {
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(enlarged_, SDL_BLENDMODE_NONE);
  }
  enlarge_again_ = true;
  return enlarged_ != nullptr;
}

void SdlMachine::ToggleFullScreen() {
  if (!window_) return;
  const bool to_full = !fullscreen_.load();
  if (to_full && !FullScreenCanBeHad()) return;
  if (SDL_SetWindowFullscreen(window_, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_.store(to_full);
  repaint_ = true;
}

// ---- Events ----

void SdlMachine::TakeEvents() {
  if (!video_.ready()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) TakeEvent(event);
}

void SdlMachine::TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestQuit();
      repaint_ = true;  // exposed, resized, shown again, ...
      break;
    case SDL_SYSWMEVENT:
      X11TakeSystemEvent(*event.syswm.msg);
      break;
    case SDL_RENDER_TARGETS_RESET:
      enlarge_again_ = repaint_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (renderer_) MakeTextures();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      if (IsFullScreenToggle(k.sym, k.mod)) {
        if (!event.key.repeat) ToggleFullScreen();
        break;
      }
      if (k.sym == SDLK_PRINTSCREEN) {  // the machine's, never the game's
        if (!event.key.repeat) SaveScreenshot();
        break;
      }
      if (k.sym == SDLK_PAUSE && !(k.mod & KMOD_CTRL)) {  // with Ctrl it is Break, a key
        if (!event.key.repeat) SwitchPause();
        break;
      }
      if (const auto key = TranslateSdlKey(k.sym, k.scancode, k.mod)) DeliverKey(*key, !event.key.repeat);
      break;
    }
    default:
      break;
  }
}

void SdlMachine::SaveScreenshot() {
  const FramePixels picture = frame_.Copy();
  WriteFully(STDERR_FILENO, "vorquoda: " + Escaped(TakeScreenshot(picture.data(), options_.screenshot_dir)) + "\n");
}

// A key while paused only ends the pause, and only when freshly pressed.
void SdlMachine::DeliverKey(PcKey key, bool fresh) {
  if (!pause_.shut()) return keyboard_.Add(key);
  if (fresh) SwitchPause();
}

void SdlMachine::LookAtGamepads() {
  SdlGamepads::Output out;
  gamepads_.Look(steady_clock::now(), out);
  if (out.pause) SwitchPause();
  for (const PcKey& key : out.keys) DeliverKey(key, true);
  for (const PcKey& key : out.repeats) DeliverKey(key, false);
}

// Pause stops the game at what it next asks of the machine and lets the tone
// sounding play out; the next key goes on, and the pacer, finding the time
// gone, starts its schedule afresh.
void SdlMachine::SwitchPause() {
  const bool pausing = !pause_.shut();
  if (pausing) {
    pause_.Shut();
    speaker_->Hold(true);
  } else {
    speaker_->Hold(false);
    pause_.Open();
  }
  if (window_) SDL_SetWindowTitle(window_, pausing ? kPausedWindowTitle : kWindowTitle);
}

// ---- Presenting ----

namespace {

// Calls `show(rectangle)` for each run of changed rows, as wide as the
// columns changed in it.
template <typename Show>
void ForEachChangedPart(const ChangedColumns& rows, Show&& show) {
  for (int y = 0; y < kScreenHeight;) {
    if (rows[y].last < 0) {
      ++y;
      continue;
    }
    const int top = y;
    int left = kScreenWidth, right = -1;
    for (; y < kScreenHeight && rows[y].last >= 0; ++y) {
      left = std::min(left, rows[y].first);
      right = std::max(right, rows[y].last);
    }
    show(PixelRect{left, top, right - left + 1, y - top});
  }
}

}  // namespace

// Shows what changed at once, unless a picture already went out in this
// refresh of the display; then WaitForWork wakes when this one may go.
void SdlMachine::PresentWhenDue() {
  present_waiting_ = false;
  if (!window_) return;
  const auto now = steady_clock::now();
  if (now < earliest_present_) {
    present_waiting_ = repaint_ || frame_.HasChanges();
    return;
  }
  wake_.ChangesTaken();
  steady_clock::time_point changed_at{};
  const bool changed = CopyChangedPixels(changed_at);
  if (!changed && !repaint_) return;
  Render();
  repaint_ = false;
  to_show_.fill(ColumnRange{});
  presents_.fetch_add(1);
  const auto shown_at = steady_clock::now();
  if (changed) present_delay_.store(std::chrono::duration_cast<Time>(shown_at - changed_at).count());
  earliest_present_ = NextRefresh(shown_at);
}

// The start of the display's refresh after the one under way at `t`: one
// picture at most in each.
steady_clock::time_point SdlMachine::NextRefresh(steady_clock::time_point t) const {
  const auto refreshes = (t - refresh_epoch_) / frame_period_;
  return refresh_epoch_ + (refreshes + 1) * frame_period_;
}

// Takes the pixels that differ from the frame last shown, and when the first
// drawing among them came; false when the drawing since then left every
// pixel as it was.
bool SdlMachine::CopyChangedPixels(steady_clock::time_point& changed_at) {
  ChangedColumns changed{};
  if (!frame_.TakeChanges(shown_, changed, changed_at)) return false;
  ForEachChangedPart(changed, [&](const PixelRect& part) { Upload(part); });
  return true;
}

void SdlMachine::Upload(const PixelRect& part) {
  static const auto kColours = [] {
    std::array<uint32_t, 16> c{};
    for (int i = 0; i < 16; ++i) c[i] = Argb(DefaultPalette[i]);
    return c;
  }();
  for (int y = part.y; y < part.y + part.height; ++y) {
    for (int x = part.x; x < part.x + part.width; ++x) colours_[y * kScreenWidth + x] = kColours[shown_[y * kScreenWidth + x] & 15];
    ColumnRange& row = to_show_[y];
    row.first = std::min(row.first, part.x);
    row.last = std::max(row.last, part.x + part.width - 1);
  }
  const SDL_Rect rect{part.x, part.y, part.width, part.height};
  SDL_UpdateTexture(picture_, &rect, &colours_[part.y * kScreenWidth + part.x], kScreenWidth * 4);
}

void SdlMachine::Render() {
  const bool sharp = MakeRenderTargets();
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PixelRect area = PictureArea({out_w, out_h});
  if (sharp && enlarge_again_) {
    Enlarge(kWholePicture);
    enlarge_again_ = false;
  } else if (sharp) {
    ForEachChangedPart(to_show_, [&](const PixelRect& part) { Enlarge(part); });
  }
  SDL_Texture* source = sharp ? enlarged_ : picture_;
  const PixelSize source_size = sharp ? enlarged_size_ : kPictureSize;
  if (software_ && !repaint_) {
    // The window's frame buffer still holds the last frame: only the changed
    // parts are drawn again, and only they go to the display.
    shown_parts_.clear();
    ForEachChangedPart(to_show_,
                       [&](const PixelRect& part) { shown_parts_.push_back(Show(source, source_size, area, part)); });
    SDL_RenderFlush(renderer_);
    SDL_UpdateWindowSurfaceRects(window_, shown_parts_.data(), static_cast<int>(shown_parts_.size()));
    return;
  }
  if (area.width != out_w || area.height != out_h) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);  // the black bars
  }
  Show(source, source_size, area, kWholePicture);
  SDL_RenderPresent(renderer_);
}

// Every pixel copied alike: whole multiples, nearest neighbour.
void SdlMachine::Enlarge(const PixelRect& part) {
  const int kx = enlarged_size_.width / kScreenWidth;
  const int ky = enlarged_size_.height / kScreenHeight;
  const SDL_Rect from{part.x, part.y, part.width, part.height};
  const SDL_Rect to{part.x * kx, part.y * ky, part.width * kx, part.height * ky};
  SDL_SetRenderTarget(renderer_, enlarged_);
  SDL_RenderCopy(renderer_, picture_, &from, &to);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// Then linear filtering to the final size, by whole blocks of pixels. `part`
// is in pixels of the picture; returns the part of the window drawn.
SDL_Rect SdlMachine::Show(SDL_Texture* source, PixelSize source_size, const PixelRect& area, const PixelRect& part) {
  const int kx = source_size.width / kScreenWidth;
  const int ky = source_size.height / kScreenHeight;
  const SpanCopy columns =
      SpanAround(source_size.width, area.width, part.x * kx, (part.x + part.width) * kx - 1);
  const SpanCopy rows = SpanAround(source_size.height, area.height, part.y * ky, (part.y + part.height) * ky - 1);
  const SDL_Rect from{columns.source.first, rows.source.first, columns.source.count, rows.source.count};
  const SDL_Rect to{area.x + columns.target.first, area.y + rows.target.first, columns.target.count,
                    rows.target.count};
  SDL_RenderCopy(renderer_, source, &from, &to);
  return to;
}

}  // namespace vq::host
