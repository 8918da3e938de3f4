#include "host/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace vq::host {
namespace {

// How often a wait for a key looks at the keys that came.
constexpr Time kKeyPoll = std::chrono::milliseconds(10);
// Tones a run of the audio output may still come to.
constexpr size_t kRememberedDues = 64;

// The page's side of the display and the console (page.js).
EM_JS(void, PagePictureOpened, (), { Module.vqPage.pictureOpened(); });
EM_JS(void, PageLog, (const char* text, int length, int is_error),
      { Module.vqPage.log(UTF8ToString(text, length), is_error !== 0); });

}  // namespace

Time PageClock::Now() {
  return std::chrono::duration_cast<Time>(std::chrono::duration<double, std::milli>(emscripten_get_now()));
}

void PageClock::SleepUntil(Time t) {
  // The browser's timers fire late by a millisecond or so; the pacer's
  // schedule is absolute, so that evens out.
  const Time ahead = t - Now();
  if (ahead <= Time::zero()) return;
  emscripten_sleep(static_cast<unsigned>(std::ceil(std::chrono::duration<double, std::milli>(ahead).count())));
}

bool CanvasDisplay::Open() {
  pixels_.fill(0);
  ++generation_;
  open_ = true;
  PagePictureOpened();
  return true;
}

void CanvasDisplay::UnlockPixels(ChangedRows changed) {
  if (!changed.any()) return;
  ++generation_;
  if (!undrawn_) first_undrawn_change_ = clock_.Now();
  undrawn_ = true;
}

void CanvasDisplay::Close() {
  // The page keeps the last picture in view beside the word that the game
  // has ended.
  open_ = false;
}

std::optional<PcKey> PageKeyboard::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<PcKey> PageKeyboard::WaitForKey() {
  AwaitKey();
  return TakeKey();
}

void PageKeyboard::AwaitKey() {
  while (keys_.empty()) clock_.SleepUntil(clock_.Now() + kKeyPoll);
}

void PageKeyboard::Add(PcKey key) {
  if (keys_.size() < kCapacity) keys_.push_back(key);
}

void WebAudioSpeaker::Schedule(const ToneSegment& tone) {
  if (!started_) return;
  renderer_.Schedule(tone);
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

void PageConsole::Write(std::string_view bytes) { PageLog(bytes.data(), static_cast<int>(bytes.size()), 0); }

void PageConsole::TellTerminal(std::string_view line) {
  PageLog(line.data(), static_cast<int>(line.size()), 1);
}

}  // namespace vq::host
