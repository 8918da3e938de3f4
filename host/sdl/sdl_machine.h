// The real machine: a window that shows the frame buffer, the keyboard of
// that window, the speaker through the audio device, the steady clock, the
// file system and the process's console.
//
// The game runs on a thread of its own. The thread that builds the machine
// and calls Run owns SDL: it creates and closes the window when the game asks,
// takes in the window's events and shows the picture whenever it changed, so
// the window moves, resizes and closes at every moment, whatever the game is
// waiting for. It sleeps until an event comes or the game has drawn a change.
// SDL's audio thread plays the tones.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/end_request.h"
#include "host/host.h"
#include "host/posix/posix_console.h"
#include "host/posix/installed_data.h"
#include "host/sdl/frame_buffer.h"
#include "host/sdl/main_thread_wake.h"
#include "host/sdl/pause_gate.h"
#include "host/sdl/real_clock.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_speaker.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/window_icon.h"
#include "host/sdl/window_keyboard.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_options.h"

namespace vq::host {

class SdlMachine : public Machine {
 public:
  // Takes the start-up record of the standard streams, switches off the
  // interrupt key (Ctrl-C is a key of the game) and lets the signals to end
  // (SIGTERM, SIGHUP) end the game like Escape, for as long as it lives.
  explicit SdlMachine(SdlMachineOptions options);
  ~SdlMachine() override;
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  // Runs `game` on its own thread and serves the window on this one until
  // the game is over; returns what the game returned (255 if it threw).
  int Run(const std::function<int()>& game);

  Clock& clock() override { return clock_; }
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  Speaker& speaker() override { return *speaker_; }
  PosixDataFiles& files() override { return files_; }
  Console& console() override { return console_; }
  bool QuitRequested() const override { return EndRequested(); }
  Time TimePaused() const override { return std::chrono::duration_cast<Time>(pause_.TimeShut()); }

  // As closing the window does.
  void RequestQuit();

  // For tests and measurements: how many windows were made and how many
  // times the window was shown anew, whether it is full screen, the renderer
  // in use, and the time from the drawing of a change to the showing of it,
  // for the last change shown.
  long windows_made() const { return windows_made_.load(); }
  long presents() const { return presents_.load(); }
  bool IsFullScreen() const { return fullscreen_.load(); }
  bool IsPaused() const { return pause_.shut(); }
  std::string renderer_name() const;
  Time last_present_delay() const { return Time(present_delay_.load()); }

 private:
  // The frame buffer as the game's display: opening and closing it asks the
  // main thread for the window, and a drawn change wakes the main thread.
  class WindowDisplay : public Display {
   public:
    explicit WindowDisplay(SdlMachine& m) : machine_(m) {}
    bool Open() override;
    bool IsOpen() const override { return open_.load(); }
    void Close() override;
    uint8_t* LockPixels() override;
    void UnlockPixels(ChangedRows changed) override;

   private:
    friend class SdlMachine;
    SdlMachine& machine_;
    std::atomic<bool> open_{false};
  };

  enum class WindowRequest { None, Open, Close };

  // The game thread asks the main thread to open or close the window and
  // waits for the answer.
  bool AskMainThread(WindowRequest request);

  // The main thread's work.
  void ServeRequests();
  bool GameOverAndServed();
  bool SleepsInSdl() const;
  void WaitForWork();
  void WaitInSdl();
  int MillisecondsToSleep() const;
  int MillisecondsBetweenAskingSdl() const;
  void NoticeEndRequest();
  void NoticeDisplayLoss();
  bool OpenWindow();
  PixelSize FittingWindowSize();
  bool FullScreenCanBeHad();
  bool MakeWindow();
  void CloseWindow();
  void ForgetWindow();  // without a word to SDL
  bool MakeRenderTargets();
  void TakeEvents();
  void TakeEvent(const SDL_Event& event);
  void ToggleFullScreen();
  void SaveScreenshot();  // Print Screen
  // The keys of the keyboard and the controllers on their way to the game,
  // and the pause they may ask for or end.
  void DeliverKey(PcKey key, bool fresh);
  void LookAtGamepads();
  void SwitchPause();
  void MakeTextures();
  void Upload(const PixelRect& part);
  void PresentWhenDue();
  std::chrono::steady_clock::time_point NextRefresh(std::chrono::steady_clock::time_point t) const;
  bool CopyChangedPixels(std::chrono::steady_clock::time_point& changed_at);
  void Render();
  void Enlarge(const PixelRect& part);
  SDL_Rect Show(SDL_Texture* source, PixelSize source_size, const PixelRect& area, const PixelRect& part);

  EndSignals end_signals_;  // before anything that waits on the end request
  PosixDataFiles files_;
  PosixConsole console_;  // before SDL opens anything: it looks at the standard streams as they came
  SdlVideo video_;
  MainThreadWake wake_{video_};
  PauseGate pause_;
  SdlMachineOptions options_;
  RealClock clock_{pause_};
  FrameBuffer frame_;
  WindowDisplay display_{*this};
  WindowKeyboard keyboard_{pause_, clock_};
  std::optional<SdlSpeaker> speaker_;  // goes before the audio device does
  std::atomic<bool> waiters_told_{false};  // of the end request
  std::atomic<long> windows_made_{0};
  std::atomic<long> presents_{0};
  std::atomic<bool> fullscreen_{false};
  std::atomic<int64_t> present_delay_{0};  // nanoseconds

  // Requests between the two threads, and the end of the game.
  mutable std::mutex request_mutex_;
  std::condition_variable answer_cv_;   // the game thread waits on it
  WindowRequest request_ = WindowRequest::None;
  bool answer_ = false;
  bool game_over_ = false;

  // Owned by the main thread only.
  SdlGamepads gamepads_;
  int x11_fd_ = -1;               // the window's connection, when on X11
  bool present_waiting_ = false;  // a change waits for the next refresh
  bool audio_ready_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;       // the frame buffer in colour, 640 x 350
  SDL_Texture* enlarged_ = nullptr;      // the picture at whole multiples
  PixelSize enlarged_size_{};
  FramePixels shown_{};  // the frame last shown
  std::array<uint32_t, kPixelCount> colours_{};
  std::array<ColumnRange, kScreenHeight> to_show_{};  // per row, changed since the last frame shown
  std::vector<SDL_Rect> shown_parts_;  // of the window, in the last partial present
  bool software_ = false;         // the renderer keeps its last frame: parts can be drawn again
  bool repaint_ = false;          // the whole window needs drawing again
  bool enlarge_again_ = false;    // the enlarged picture is out of date
  std::string renderer_name_;
  std::chrono::steady_clock::duration frame_period_ = std::chrono::microseconds(16667);
  std::chrono::steady_clock::time_point refresh_epoch_{};     // the display's refreshes counted from here
  std::chrono::steady_clock::time_point earliest_present_{};  // no more often than the display refreshes
};

}  // namespace vq::host
