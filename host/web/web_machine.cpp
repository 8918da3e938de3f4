#include "host/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace vq::host {
namespace {

// Tones a run of the audio output may still come to.
constexpr size_t kRememberedDues = 64;
// A sleep with no end of its own: only the page's waking ends it.
constexpr double kNoEnd = -1;

// The page's side of the sleeps, the display and the console (page.js).
// A sleep hands the page to the browser until `until_ms` on the page's
// clock, or sooner when it is `wakeable` and the page wakes the game (a key
// came, the pause began or ended).
EM_ASYNC_JS(void, PageSleep, (double until_ms, int wakeable), {
  await Module.vqPage.sleep(until_ms, wakeable !== 0);
});
EM_JS(void, PagePictureOpened, (), { Module.vqPage.pictureOpened(); });
EM_JS(void, PagePictureChanged, (), { Module.vqPage.pictureChanged(); });
EM_JS(void, PageToneScheduled, (), { Module.vqPage.toneScheduled(); });
EM_JS(void, PageLog, (const char* text, int length, int is_error),
      { Module.vqPage.log(UTF8ToString(text, length), is_error !== 0); });

Time PageNow() {
  return std::chrono::duration_cast<Time>(std::chrono::duration<double, std::milli>(emscripten_get_now()));
}

}  // namespace

bool CanvasDisplay::Open() {
  pixels_.fill(0);
  UnlockPixels(ChangedRows::All());
  open_ = true;
  PagePictureOpened();
  return true;
}

void CanvasDisplay::UnlockPixels(ChangedRows changed) noexcept {
  if (!changed.any()) return;
  if (!drawn_into_.any()) first_drawn_into_ = PageNow();
  drawn_into_.Add(changed);
}

bool CanvasDisplay::RowShown(int y) const {
  const size_t row = static_cast<size_t>(y) * kScreenWidth;
  return std::memcmp(&pixels_[row], &shown_[row], kScreenWidth) == 0;
}

void CanvasDisplay::Settle() {
  if (!drawn_into_.any()) return;
  int first = drawn_into_.first, last = drawn_into_.last;
  while (first <= last && RowShown(first)) ++first;
  while (last >= first && RowShown(last)) --last;
  drawn_into_ = ChangedRows{};
  if (first > last) return;
  if (!undrawn_.any()) {
    first_undrawn_change_ = first_drawn_into_;
    PagePictureChanged();
  }
  undrawn_.Add(ChangedRows{first, last});
}

void CanvasDisplay::Drawn() {
  if (!undrawn_.any()) return;
  const size_t from = static_cast<size_t>(undrawn_.first) * kScreenWidth;
  const size_t to = static_cast<size_t>(undrawn_.last + 1) * kScreenWidth;
  std::copy(pixels_.begin() + from, pixels_.begin() + to, shown_.begin() + from);
  undrawn_ = ChangedRows{};
}

void CanvasDisplay::Close() {
  // The page keeps the last picture in view beside the word that the game
  // has ended.
  open_ = false;
}

void PageSleeps::Sleep(std::optional<Time> until, bool wakeable) {
  display_.Settle();
  if (ending_) return;
  PageSleep(until ? std::chrono::duration<double, std::milli>(*until).count() : kNoEnd, wakeable);
}

void PageSleeps::SetPaused(bool paused) {
  if (paused == paused_) return;
  const Time now = PageNow();
  if (paused)
    paused_since_ = now;
  else
    paused_before_ += now - paused_since_;
  paused_ = paused;
}

void PageSleeps::StayWhilePaused() {
  while (paused_ && !ending_) Sleep(std::nullopt, true);
}

Time PageSleeps::TimePaused() const {
  return paused_before_ + (paused_ ? PageNow() - paused_since_ : Time::zero());
}

Time PageClock::Now() { return PageNow(); }

void PageClock::SleepUntil(Time t) {
  sleeps_.StayWhilePaused();
  // The browser's timers fire late by a millisecond or so; the pacer's
  // schedule is absolute, so that evens out.
  while (Now() < t && !sleeps_.ending()) sleeps_.Sleep(t, false);
}

std::optional<PcKey> PageKeyboard::TakeKey() {
  sleeps_.StayWhilePaused();
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<PcKey> PageKeyboard::WaitForKey() {
  AwaitKey();
  return TakeKey();
}

// No key comes while paused (a key ends the pause instead), so the wait
// goes on through a pause.
void PageKeyboard::AwaitKey() {
  awaiting_ = true;
  while (keys_.empty()) sleeps_.Sleep(std::nullopt, true);
  awaiting_ = false;
}

void PageKeyboard::AwaitKeyUntil(Clock& clock, Time t) {
  sleeps_.StayWhilePaused();
  if (keys_.empty() && clock.Now() < t) sleeps_.Sleep(t, true);
}

void PageKeyboard::Add(PcKey key) {
  if (keys_.size() < kCapacity) keys_.push_back(key);
}

void WebAudioSpeaker::Schedule(const ToneSegment& tone) {
  if (!started_) return;
  renderer_.Schedule(tone);
  PageToneScheduled();
  dues_.push_back(Due{tone.start, std::max(tone.start, clock_.Now())});
  if (dues_.size() > kRememberedDues) dues_.pop_front();
}

const int16_t* WebAudioSpeaker::Render(int frames, Time now) {
  renderer_.DropTonesOverBy(now);
  renderer_.Render(buffer_.data(), std::clamp(frames, 0, kMostFrames));
  return buffer_.data();
}

std::optional<Time> WebAudioSpeaker::last_tone_due() const {
  const auto started = renderer_.last_started();
  if (!started) return std::nullopt;
  for (auto d = dues_.rbegin(); d != dues_.rend(); ++d)
    if (d->start == started->time) return d->due;
  return started->time;
}

void WebMachine::Pause(bool pausing) {
  sleeps_.SetPaused(pausing);
  speaker_.Hold(pausing);
}

void WebMachine::DeliverKey(PcKey key, bool fresh) {
  if (!sleeps_.paused()) return keyboard_.Add(key);
  if (fresh) Pause(false);
}

void PageConsole::Write(std::string_view bytes) { PageLog(bytes.data(), static_cast<int>(bytes.size()), 0); }

void PageConsole::TellTerminal(std::string_view line) {
  PageLog(line.data(), static_cast<int>(line.size()), 1);
}

}  // namespace vq::host
