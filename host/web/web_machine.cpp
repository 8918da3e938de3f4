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

// The page's side of the display and the console (page.js).
EM_JS(void, PageShowPicture, (int shown), { Module.vqPage.showPicture(shown !== 0); });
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
  PageShowPicture(1);
  return true;
}

void CanvasDisplay::Close() {
  // The page keeps the last picture in view beside the word that the game
  // has ended.
  open_ = false;
  PageShowPicture(0);
}

std::optional<PcKey> PageKeyboard::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<PcKey> PageKeyboard::WaitForKey() {
  while (keys_.empty()) clock_.SleepUntil(clock_.Now() + kKeyPoll);
  return TakeKey();
}

void PageKeyboard::Add(PcKey key) {
  if (keys_.size() < kCapacity) keys_.push_back(key);
}

const int16_t* WebAudioSpeaker::Render(int frames) {
  renderer_.Render(buffer_.data(), std::clamp(frames, 0, kMostFrames));
  return buffer_.data();
}

void PageConsole::Write(std::string_view bytes) { PageLog(bytes.data(), static_cast<int>(bytes.size()), 0); }

void PageConsole::TellTerminal(std::string_view line) {
  PageLog(line.data(), static_cast<int>(line.size()), 1);
}

}  // namespace vq::host
