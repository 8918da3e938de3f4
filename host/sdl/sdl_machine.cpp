#include "host/sdl/sdl_machine.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "host/sdl/sdl_keys.h"
#include "platform/screen.h"

namespace vq::host {
namespace {

using std::chrono::steady_clock;

constexpr char kWindowTitle[] = "VORANTHEL QUODA";
// Without a window the main thread still looks at the signals this often.
constexpr auto kIdleTick = std::chrono::milliseconds(50);
constexpr PixelSize kSmallestWindow{160, 120};

// Set by SIGTERM and SIGHUP; the main thread turns it into a request to quit.
volatile std::sig_atomic_t g_end_signal = 0;
extern "C" void OnEndSignal(int) { g_end_signal = 1; }

struct SavedSignals {
  struct sigaction interrupt, terminate, hangup, broken_pipe;
};
SavedSignals g_saved_signals;

void InstallSignalHandlers() {
  g_end_signal = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  // Ctrl-C is a key of the game; a closed output pipe is a failed write.
  sigaction(SIGINT, &ignore, &g_saved_signals.interrupt);
  sigaction(SIGPIPE, &ignore, &g_saved_signals.broken_pipe);
  sigaction(SIGTERM, &end, &g_saved_signals.terminate);
  sigaction(SIGHUP, &end, &g_saved_signals.hangup);
}

void RestoreSignalHandlers() {
  sigaction(SIGINT, &g_saved_signals.interrupt, nullptr);
  sigaction(SIGPIPE, &g_saved_signals.broken_pipe, nullptr);
  sigaction(SIGTERM, &g_saved_signals.terminate, nullptr);
  sigaction(SIGHUP, &g_saved_signals.hangup, nullptr);
}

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

// ---- The clock ----

Time SdlMachine::RealClock::Now() { return std::chrono::duration_cast<Time>(steady_clock::now() - epoch_); }

void SdlMachine::RealClock::SleepUntil(Time t) {
  const auto deadline = epoch_ + std::chrono::duration_cast<steady_clock::duration>(t);
  std::unique_lock lock(machine_.wait_mutex_);
  machine_.wait_cv_.wait_until(lock, deadline, [&] { return machine_.QuitRequested(); });
}

// ---- The frame buffer ----

bool SdlMachine::WindowDisplay::Open() {
  {
    std::lock_guard lock(mutex_);
    pixels_.fill(0);
    changed_ = true;
  }
  return machine_.AskMainThread(WindowRequest::Open);
}

void SdlMachine::WindowDisplay::Close() { machine_.AskMainThread(WindowRequest::Close); }

uint8_t* SdlMachine::WindowDisplay::LockPixels() {
  mutex_.lock();
  return pixels_.data();
}

void SdlMachine::WindowDisplay::UnlockPixels(bool changed) {
  changed_ |= changed;
  mutex_.unlock();
}

// ---- The keyboard ----

std::optional<PcKey> SdlMachine::WindowKeyboard::TakeKey() {
  std::lock_guard lock(machine_.wait_mutex_);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void SdlMachine::WindowKeyboard::DiscardKeys() {
  std::lock_guard lock(machine_.wait_mutex_);
  keys_.clear();
}

std::optional<PcKey> SdlMachine::WindowKeyboard::WaitForKey() {
  std::unique_lock lock(machine_.wait_mutex_);
  machine_.wait_cv_.wait(lock, [&] { return machine_.QuitRequested() || !keys_.empty(); });
  if (machine_.QuitRequested()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void SdlMachine::WindowKeyboard::Add(PcKey key) {
  {
    std::lock_guard lock(machine_.wait_mutex_);
    if (keys_.size() >= kCapacity) return;
    keys_.push_back(key);
  }
  machine_.wait_cv_.notify_all();
}

// ---- The machine ----

SdlMachine::SdlMachine(SdlMachineOptions options)
    : options_(options),
      console_(ClassifyStreams(ProbeStandardStreams()), [this] { return QuitRequested(); }) {
  InstallSignalHandlers();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  video_ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (video_ready_) SDL_StopTextInput();
  speaker_.emplace(options_.mute);
  if (!options_.mute) {
    // Without an audio device the game runs on silently.
    audio_ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audio_ready_) speaker_->Start();
  }
}

SdlMachine::~SdlMachine() {
  CloseWindow();
  speaker_.reset();
  if (audio_ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  RestoreSignalHandlers();
}

void SdlMachine::RequestQuit() {
  quit_.store(true);
  { std::lock_guard lock(wait_mutex_); }
  wait_cv_.notify_all();
  { std::lock_guard lock(request_mutex_); }
  main_cv_.notify_all();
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
    main_cv_.notify_all();
  });
  next_frame_ = steady_clock::now();
  for (;;) {
    ServeRequest();
    TakeEvents();
    NoticeSignals();
    PresentIfChanged();
    {
      std::lock_guard lock(request_mutex_);
      if (game_over_ && request_ == WindowRequest::None) break;
    }
    WaitForNextFrame();
  }
  game_thread.join();
  CloseWindow();
  std::lock_guard lock(request_mutex_);
  game_over_ = false;
  return status;
}

bool SdlMachine::AskMainThread(WindowRequest request) {
  std::unique_lock lock(request_mutex_);
  request_ = request;
  main_cv_.notify_all();
  answer_cv_.wait(lock, [&] { return request_ == WindowRequest::None; });
  return answer_;
}

void SdlMachine::ServeRequest() {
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

void SdlMachine::WaitForNextFrame() {
  const auto now = steady_clock::now();
  next_frame_ += frame_period_;
  if (next_frame_ <= now) next_frame_ = now + frame_period_;  // fell behind: no burst
  const auto deadline = window_ ? next_frame_ : now + kIdleTick;
  std::unique_lock lock(request_mutex_);
  main_cv_.wait_until(lock, deadline, [&] { return request_ != WindowRequest::None || game_over_; });
}

void SdlMachine::NoticeSignals() {
  if (g_end_signal && !QuitRequested()) RequestQuit();
}

// ---- The window ----

bool SdlMachine::OpenWindow() {
  if (window_) return true;
  if (!video_ready_) return false;
  const int scale = options_.scale > 0 ? options_.scale : DefaultWindowScale(UsableDesktop());
  const PixelSize size = WindowSizeForScale(scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             flags);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    CloseWindow();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  MakeTextures();
  if (!picture_) {
    CloseWindow();
    return false;
  }
  fullscreen_.store(options_.fullscreen);
  frame_period_ = RefreshPeriod(window_);
  display_.open_.store(true);
  return true;
}

void SdlMachine::CloseWindow() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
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
  UploadRows(0, kScreenHeight - 1);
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
  if (SDL_SetWindowFullscreen(window_, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_.store(to_full);
  repaint_ = true;
}

// ---- Events ----

void SdlMachine::TakeEvents() {
  if (!video_ready_) return;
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
      if (const auto key = TranslateSdlKey(k.sym, k.scancode, k.mod)) keyboard_.Add(*key);
      break;
    }
    default:
      break;
  }
}

// ---- Presenting ----

namespace {

// Calls `show(first, last)` for each run of marked rows.
template <typename Show>
void ForEachRun(const std::array<bool, kScreenHeight>& rows, Show&& show) {
  for (int y = 0; y < kScreenHeight;) {
    if (!rows[y]) {
      ++y;
      continue;
    }
    const int first = y;
    while (y < kScreenHeight && rows[y]) ++y;
    show(first, y - 1);
  }
}

}  // namespace

void SdlMachine::PresentIfChanged() {
  if (!window_) return;
  const bool changed = CopyChangedRows();
  if (!changed && !repaint_) return;
  Render();
  repaint_ = false;
  rows_to_show_.fill(false);
  presents_.fetch_add(1);
}

// Takes the rows that differ from the frame last shown; false when the
// drawing since then left every pixel as it was.
bool SdlMachine::CopyChangedRows() {
  std::array<bool, kScreenHeight> changed{};
  bool any = false;
  {
    std::lock_guard lock(display_.mutex_);
    if (!display_.changed_) return false;
    display_.changed_ = false;
    for (int y = 0; y < kScreenHeight; ++y) {
      uint8_t* shown = &shown_[y * kScreenWidth];
      const uint8_t* drawn = &display_.pixels_[y * kScreenWidth];
      if (std::memcmp(drawn, shown, kScreenWidth) == 0) continue;
      std::memcpy(shown, drawn, kScreenWidth);
      changed[y] = any = true;
    }
  }
  ForEachRun(changed, [&](int first, int last) { UploadRows(first, last); });
  return any;
}

void SdlMachine::UploadRows(int first, int last) {
  static const auto kColours = [] {
    std::array<uint32_t, 16> c{};
    for (int i = 0; i < 16; ++i) c[i] = Argb(DefaultPalette[i]);
    return c;
  }();
  for (int i = first * kScreenWidth; i < (last + 1) * kScreenWidth; ++i) colours_[i] = kColours[shown_[i] & 15];
  const SDL_Rect rows{0, first, kScreenWidth, last - first + 1};
  SDL_UpdateTexture(picture_, &rows, &colours_[first * kScreenWidth], kScreenWidth * 4);
  std::fill(rows_to_show_.begin() + first, rows_to_show_.begin() + last + 1, true);
}

void SdlMachine::Render() {
  const bool sharp = MakeRenderTargets();
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PixelRect area = PictureArea({out_w, out_h});
  if (sharp && enlarge_again_) {
    Enlarge(0, kScreenHeight - 1);
    enlarge_again_ = false;
  } else if (sharp) {
    ForEachRun(rows_to_show_, [&](int first, int last) { Enlarge(first, last); });
  }
  SDL_Texture* source = sharp ? enlarged_ : picture_;
  const PixelSize source_size = sharp ? enlarged_size_ : kPictureSize;
  const int rows_per_row = source_size.height / kScreenHeight;
  if (software_ && !repaint_) {
    // The renderer still holds the last frame: only the changed rows again.
    ForEachRun(rows_to_show_, [&](int first, int last) {
      ShowRows(source, source_size, area, first * rows_per_row, (last + 1) * rows_per_row - 1);
    });
  } else {
    if (area.width != out_w || area.height != out_h) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);  // the black bars
    }
    ShowRows(source, source_size, area, 0, source_size.height - 1);
  }
  SDL_RenderPresent(renderer_);
}

// Every pixel copied alike: whole multiples, nearest neighbour.
void SdlMachine::Enlarge(int first, int last) {
  const int k = enlarged_size_.height / kScreenHeight;
  const SDL_Rect from{0, first, kScreenWidth, last - first + 1};
  const SDL_Rect to{0, first * k, enlarged_size_.width, (last - first + 1) * k};
  SDL_SetRenderTarget(renderer_, enlarged_);
  SDL_RenderCopy(renderer_, picture_, &from, &to);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// Then linear filtering to the final size, by whole blocks of rows.
void SdlMachine::ShowRows(SDL_Texture* source, PixelSize source_size, const PixelRect& area, int first, int last) {
  const BandCopy band = BandAround(source_size.height, area.height, first, last);
  const SDL_Rect from{0, band.source.first, source_size.width, band.source.count};
  const SDL_Rect to{area.x, area.y + band.target.first, area.width, band.target.count};
  SDL_RenderCopy(renderer_, source, &from, &to);
}

}  // namespace vq::host
