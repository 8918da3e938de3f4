// The real machine: a window that shows the frame buffer, the keyboard of
// that window, the speaker through the audio device, the steady clock, the
// file system and the process's console.
//
// The game runs on a thread of its own. The thread that builds the machine
// and calls Run owns SDL: it creates and closes the window when the game asks,
// takes in the window's events and shows the picture whenever it changed, so
// the window moves, resizes and closes at every moment, whatever the game is
// waiting for. It sleeps until an event comes or the game has drawn a change.
// SDL's audio thread plays the tones, once the first picture is out.
//
// The machine itself is the bridge between the two threads: the window
// asked for and answered, the end, the main thread's passes and its sleep.
// Its parts have a file each (host/sdl/README.md lists them by job).
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "host/host.h"
#include "host/posix/end_request.h"
#include "host/posix/installed_data.h"
#include "host/posix/posix_console.h"
#include "host/sdl/frame_buffer.h"
#include "host/sdl/main_thread_wake.h"
#include "host/sdl/pause_gate.h"
#include "host/sdl/real_clock.h"
#include "host/sdl/sdl_events.h"
#include "host/sdl/sdl_speaker.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/sdl_window.h"
#include "host/sdl/window_keyboard.h"
#include "host/sdl/window_messages.h"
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

  Clock& clock() override { return game_clock_; }
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return game_keyboard_; }
  Speaker& speaker() override { return speaker_; }
  PosixDataFiles& files() override { return files_; }
  Console& console() override { return console_; }
  bool EndRequested() const override { return host::EndRequested(); }
  Time TimePaused() const override { return std::chrono::duration_cast<Time>(pause_.TimeShut()); }

  // As closing the window does.
  void RequestEnd();
  // From any thread: a key on its way to the game, as the window's own.
  void AddKey(PcKey key) { keyboard_.Add(key); }

  // From any thread: a line of the window's over the picture, in its slot
  // (window_messages.h), replacing the slot's line; a Notice leaves by
  // itself after about 2 s, the others stay until cleared or replaced.
  void ShowMessage(MessageSlot slot, std::string text);
  void ClearMessage(MessageSlot slot);

  // For tests and measurements: how many windows were made and how many
  // times the window was shown anew, whether it is full screen, the renderer
  // in use, and the time from the drawing of a change to the showing of it,
  // for the last change shown.
  long windows_made() const { return window_.windows_made(); }
  long presents() const { return window_.presents(); }
  bool IsFullScreen() const { return window_.IsFullScreen(); }
  bool IsPaused() const { return pause_.shut(); }
  std::string renderer_name() const { return window_.renderer_name(); }
  Time last_present_delay() const { return window_.last_present_delay(); }
  // For tests: runs on the main thread right before each of its sleeps on
  // the descriptors, after its last look at the window's events; set before
  // Run.
  void SetBeforeSleep(std::function<void()> before) { before_sleep_ = std::move(before); }

 private:
  // The frame buffer as the game's display: opening and closing it asks the
  // main thread for the window, and a drawn change wakes the main thread.
  class WindowDisplay : public Display {
   public:
    explicit WindowDisplay(SdlMachine& m) : machine_(m) {}
    bool Open() override;
    bool IsOpen() const override { return machine_.window_.IsOpen(); }
    void Close() override;
    uint8_t* LockPixels() override;
    void UnlockPixels(ChangedRows changed) noexcept override;

   private:
    SdlMachine& machine_;
  };

  // The clock and the keyboard as the game's thread sees them: before it
  // sleeps, what it drew goes to the main thread, if it changed the picture.
  // (A drawing that no sleep follows, as before a stop at the pause, goes
  // on the main thread's timer.)
  class GameClock : public Clock {
   public:
    explicit GameClock(SdlMachine& m) : machine_(m) {}
    Time Now() override { return machine_.clock_.Now(); }
    void SleepUntil(Time t) override;

   private:
    SdlMachine& machine_;
  };
  class GameKeyboard : public Keyboard {
   public:
    explicit GameKeyboard(SdlMachine& m) : machine_(m) {}
    std::optional<PcKey> TakeKey() override { return machine_.keyboard_.TakeKey(); }
    void DiscardKeys() override { machine_.keyboard_.DiscardKeys(); }
    std::optional<PcKey> WaitForKey() override;
    void AwaitKey() override;
    void AwaitKeyUntil(Clock& clock, Time t) override;

   private:
    SdlMachine& machine_;
  };

  enum class WindowRequest { None, Open, Close };

  // The game thread asks the main thread to open or close the window and
  // waits for the answer.
  bool AskMainThread(WindowRequest request);

  // On the game's thread: what it drew since it last looked goes to the main
  // thread, if it changed the picture.
  void ShowDrawing();

  // The main thread's work.
  void ServeRequests();
  bool GameOverAndServed();
  void NoticeEndRequest();
  bool NoticeDisplayLoss();
  void PresentWhenDue();
  void StartSoundWhenDue();
  bool SleepsInSdl() const;
  void FollowWindow();
  void WaitForWork();
  void WaitInSdl();
  int MillisecondsToSleep() const;
  int MillisecondsBetweenAskingSdl() const;

  EndSignals end_signals_;  // before anything that waits on the end request
  PosixDataFiles files_;
  PosixConsole console_;  // before SDL opens anything: it takes the standard streams as they came
  const bool silent_;
  SdlVideo video_;
  MainThreadWake wake_{video_};
  PauseGate pause_;
  WindowMessages messages_;
  RealClock clock_{pause_};
  FrameBuffer frame_;
  WindowDisplay display_{*this};
  WindowKeyboard keyboard_{pause_, clock_};
  GameClock game_clock_{*this};
  GameKeyboard game_keyboard_{*this};
  std::atomic<bool> tone_before_sound_{false};  // a tone came before the sound was started
  bool sound_started_ = false;                  // on the main thread
  SdlSpeaker speaker_;
  SdlWindow window_;
  SdlEvents events_;
  std::atomic<bool> waiters_told_{false};  // of the end request

  // Requests between the two threads, and the end of the game.
  std::mutex request_mutex_;
  std::condition_variable answer_cv_;  // the game thread waits on it
  WindowRequest request_ = WindowRequest::None;
  bool answer_ = false;
  bool game_over_ = false;

  bool present_waiting_ = false;  // on the main thread: a change waits for the next refresh
  std::function<void()> before_sleep_;
};

}  // namespace vq::host
