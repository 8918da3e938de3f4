#include "host/sdl/sdl_machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "host/sdl/x11_connection.h"

namespace vq::host {
namespace {

using std::chrono::steady_clock;

constexpr char kPlaysSilently[] = "vorquoda: no sound device could be opened; the game plays silently";
// However quiet, the main thread looks at the signals this often.
constexpr int kSignalCheckMilliseconds = 100;
// On a video driver with no connection to sleep on, and no window, SDL's
// events are looked for this often.
constexpr int kSdlPollMilliseconds = 10;
// With no controller, one plugged in is looked for this often.
constexpr int kPlugInCheckMilliseconds = 1000;

}  // namespace

// ---- The display ----

bool SdlMachine::WindowDisplay::Open() {
  machine_.frame_.Clear();
  return machine_.AskMainThread(WindowRequest::Open);
}

void SdlMachine::WindowDisplay::Close() { machine_.AskMainThread(WindowRequest::Close); }

// The pause stops the game at its next drawing; the gate is only looked at
// while shut, since a drawing comes a dozen times a pass.
uint8_t* SdlMachine::WindowDisplay::LockPixels() {
  if (machine_.events_.paused()) machine_.pause_.PassThrough(host::EndRequested);
  return machine_.frame_.Lock();
}

void SdlMachine::WindowDisplay::UnlockPixels(ChangedRows changed) noexcept {
  if (machine_.frame_.Unlock(changed)) machine_.wake_.WakeForDrawing();
}

// ---- The game thread's clock and keyboard ----

void SdlMachine::GameClock::SleepUntil(Time t) {
  machine_.ShowDrawing();
  machine_.clock_.SleepUntil(t);
}

std::optional<PcKey> SdlMachine::GameKeyboard::WaitForKey() {
  machine_.ShowDrawing();
  return machine_.keyboard_.WaitForKey();
}

void SdlMachine::GameKeyboard::AwaitKey() {
  machine_.ShowDrawing();
  machine_.keyboard_.AwaitKey();
}

// On the game's clock, a key ends the sleep.
void SdlMachine::GameKeyboard::AwaitKeyUntil(Clock& clock, Time t) {
  machine_.ShowDrawing();
  if (&clock == &machine_.game_clock_) return machine_.keyboard_.AwaitKeyUntil(machine_.clock_, t);
  machine_.keyboard_.AwaitKeyUntil(clock, t);
}

void SdlMachine::ShowDrawing() { wake_.DrawingLookedAt(frame_.Settle()); }

// ---- The machine ----

SdlMachine::SdlMachine(SdlMachineOptions options)
    : console_(ClassifyStreams(ProbeStandardStreams())),
      silent_(options.mute || options.volume == 0),
      messages_(options.messages && options.glyph),
      speaker_(silent_, options.volume, SdlSpeaker::kCloseAfterQuiet,
               [this] {
                 tone_before_sound_.store(true);
                 wake_.Wake();
               }),
      window_(video_, console_, options),
      events_({.video = video_,
               .window = window_,
               .keyboard = keyboard_,
               .pause = pause_,
               .speaker = speaker_,
               .frame = frame_,
               .screenshot_dir = options.screenshot_dir,
               .tell = [this](MessageSlot slot, std::string text) { ShowMessage(slot, std::move(text)); },
               .end = [this] { RequestEnd(); }}) {}

// The window closes first; the speaker (and its sound), then SDL's video go
// as the parts do, in the opposite order to their making.
SdlMachine::~SdlMachine() { window_.Close(); }

void SdlMachine::RequestEnd() {
  host::RequestEnd();
  waiters_told_ = true;
  pause_.Nudge();
  clock_.EndSleeps();
  keyboard_.EndWaits();
  wake_.Wake();
}

void SdlMachine::ShowMessage(MessageSlot slot, std::string text) {
  if (messages_.Show(slot, std::move(text))) wake_.Wake();
}

void SdlMachine::ClearMessage(MessageSlot slot) {
  if (messages_.Clear(slot)) wake_.Wake();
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
    events_.TakeAll();
    events_.LookAtGamepads();
    NoticeDisplayLoss();
    PresentWhenDue();
    StartSoundWhenDue();
    WaitForWork();
  }
  game_thread.join();
  window_.Close();
  FollowWindow();
  std::lock_guard lock(request_mutex_);
  game_over_ = false;
  return status;
}

// ---- Between the threads ----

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
    answer = window_.Open();
  } else {
    window_.Close();
  }
  FollowWindow();
  {
    std::lock_guard lock(request_mutex_);
    answer_ = answer;
    request_ = WindowRequest::None;
  }
  answer_cv_.notify_all();
  // The game draws its first picture while the window manager maps the
  // window; it goes out as soon as the window is there, before the events
  // of its mapping are taken (what they ask for, such as drawing the window
  // again, follows in the next refresh).
  if (request == WindowRequest::Open && answer) {
    window_.Show(frame_);
    PresentWhenDue();
  }
}

void SdlMachine::NoticeEndRequest() {
  if (host::EndRequested() && !waiters_told_) RequestEnd();
}

// A lost connection to the display ends the game as closing the window
// does; so does the window destroyed by another program.
bool SdlMachine::NoticeDisplayLoss() {
  if (!window_.NoticeLoss()) return false;
  FollowWindow();
  RequestEnd();
  return true;
}

// Shows what changed at once, unless a picture already went out in this
// refresh of the display; then WaitForWork wakes when this one may go. The
// messages shown are those of now: a notice whose time is up is gone.
//
// In play the game draws once a refresh, the passes due meanwhile run
// together (the pacer's burst), so each drawing wakes the main thread once
// and a present takes it.
void SdlMachine::PresentWhenDue() {
  present_waiting_ = false;
  window_.ShowMessages(messages_.Lines());
  const std::optional<steady_clock::time_point> earliest = window_.EarliestPresent();
  if (!earliest) return;
  if (steady_clock::now() < *earliest) {
    present_waiting_ = window_.NeedsDrawing() || frame_.HasChanges();
    return;
  }
  wake_.ChangesTaken();
  window_.Present(frame_);
}

// Reaching the sound and opening its output take about as long as all
// the rest of the start-up, and the title plays no tone: the sound starts
// once the first picture is out, or as soon as a tone comes before that.
// Without an audio device the game runs on silently, and says so once.
void SdlMachine::StartSoundWhenDue() {
  if (sound_started_ || (window_.presents() == 0 && !tone_before_sound_.load())) return;
  sound_started_ = true;
  if (silent_) return;
  if (!speaker_.Start()) console_.TellTerminal(kPlaysSilently);
}

// ---- The main thread's sleep ----

// Where SDL's events come from a connection of another kind than X11, the
// main thread sleeps in SDL's own wait.
bool SdlMachine::SleepsInSdl() const {
  return window_.IsOpen() && window_.connection() < 0 && !video_.pushed_events_only();
}

// The window opened or closed: the main thread's sleep follows it.
void SdlMachine::FollowWindow() { wake_.SleepInSdl(SleepsInSdl()); }

// Sleeps until an event, a request, a drawn change or the end request
// arrives, or until a change already drawn may be shown.
void SdlMachine::WaitForWork() {
  if (SleepsInSdl()) {
    WaitInSdl();
    return;
  }
  events_.TakeAll();  // what the connection brought during the present
  if (before_sleep_) before_sleep_();
  // What was read off the connection already, its descriptor never tells: a
  // window lost in the events just taken ends the game now, and events that
  // came in with the answer to a request since SDL looked go to the next pass.
  if (NoticeDisplayLoss() || (window_.connection() >= 0 && X11EventsRead())) return;
  pollfd waits[4];
  nfds_t count = 0;
  waits[count++] = {wake_.descriptor(), POLLIN, 0};
  waits[count++] = {wake_.timer_descriptor(), POLLIN, 0};
  if (!waiters_told_) waits[count++] = {EndRequestDescriptor(), POLLIN, 0};  // readable for good once raised
  if (window_.connection() >= 0) waits[count++] = {window_.connection(), POLLIN, 0};
  poll(waits, count, MillisecondsToSleep());
  if (waits[1].revents & POLLIN) wake_.TakeTimer();
  wake_.Take(present_waiting_);
}

// SDL's own wait: our wake-ups come to it as events, and the end request is
// looked at now and then.
void SdlMachine::WaitInSdl() {
  const int sleep = MillisecondsToSleep();
  SDL_Event event;
  const bool got = SDL_WaitEventTimeout(&event, sleep < 0 ? kSignalCheckMilliseconds : sleep);
  wake_.Take(present_waiting_);
  if (got) events_.Take(event);
}

// Until the next change may be shown, the controllers are looked at or a
// notice leaves; -1 for as long as nothing comes.
int SdlMachine::MillisecondsToSleep() const {
  std::optional<steady_clock::time_point> due = events_.NextLook();
  if (const auto leaves = messages_.NextLeave(); leaves && window_.IsOpen() && (!due || *leaves < *due)) due = leaves;
  const std::optional<steady_clock::time_point> present = window_.EarliestPresent();
  if (present_waiting_ && present && (!due || *present < *due)) due = present;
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
  if (!video_.x11() && !window_.IsOpen()) return kSdlPollMilliseconds;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return kPlugInCheckMilliseconds;
  return -1;
}

}  // namespace vq::host
