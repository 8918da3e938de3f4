// The services the game calls, over one machine. Each operation takes its
// caller's place in the code, so that a fatal report can say where it failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/pacer.h"
#include "platform/picture_file.h"
#include "platform/play_seam.h"
#include "platform/random.h"
#include "platform/real.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/tones.h"

namespace vq {

// Writes the frame buffer (`width` x `height` indexed pixels) as a picture
// file at `path`; false with the reason in `error` when it cannot.
using PictureWriter = bool (*)(const std::string& path, const uint8_t* pixels, int width, int height,
                               std::string& error);

// Runs one platform operation; a failure inside it is reported as failing at
// the game's call site.
template <typename Operation>
[[gnu::always_inline]] inline decltype(auto) AtCallSite(const CallSite& here, Operation&& operation) {
  try {
    return operation();
  } catch (FatalErrorSignal& failure) {
    if (!failure.site.known()) failure.site = here;
    throw;
  }
}

struct PlatformOptions {
  uint32_t passes_per_second = 1750;  // 0: the main loop runs unpaced; at most kFastestPassRate
  std::string dump_screen_path;     // PNG of the frame buffer at the end, if set
  PictureWriter write_picture = nullptr;  // how the dump is written; none: this build writes no pictures
};

class Platform {
 public:
  using Here = CallSite;

  // Every poll, tone request and end passes through `seam` when it is
  // given (it stays the caller's); else the game is played from the keyboard.
  explicit Platform(host::Machine& machine, PlatformOptions options = {}, PlaySeam* seam = nullptr);

  // Screen and drawing.
  void EnterGraphicsMode(Here here = Here::Current());
  void ClearScreen(Here here = Here::Current());
  // Inline, as the game draws most often with it: its corners are rounded
  // where they were worked out.
  [[gnu::always_inline]] void FillBox(Wide x1, Wide y1, Wide x2, Wide y2, int colour, Here here = Here::Current()) {
    AtCallSite(here, [&]() __attribute__((always_inline)) { screen_.FillBox(x1, y1, x2, y2, colour); });
  }
  void DrawCircle(Wide cx, Wide cy, Wide radius, int colour, Here here = Here::Current());
  void FloodFill(Wide x, Wide y, int fill, int border, Here here = Here::Current());

  // Text.
  void SetTextCursor(int row, int column, Here here = Here::Current());
  void PrintText(std::string_view text, Here here = Here::Current());
  void PrintLine(std::string_view text, Here here = Here::Current());
  void PrintNumber(Real value, Here here = Here::Current());

  // Keyboard: the main loop's poll, one a pass, and the polls of a wait.
  KeyString PollKey(Here here = Here::Current());
  KeyString PollKey(KeyWait wait, Here here = Here::Current());

  // Tones.
  void PlayTone(int16_t frequency, Wide duration, Here here = Here::Current());
  void StopTones(Here here = Here::Current());

  // Numbers.
  Real NextRandom() { return random_.NextRandom(); }
  [[gnu::always_inline]] int16_t RoundToInteger(Wide value, Here here = Here::Current()) {
    return AtCallSite(here, [&]() __attribute__((always_inline)) { return vq::RoundToInteger(value); });
  }

  // The picture file.
  void OpenPictureFile(std::string_view mode, int file_number, std::string_view name,
                       Here here = Here::Current());
  Real ReadNumber(int file_number, Here here = Here::Current());
  void ClosePictureFile(int file_number, Here here = Here::Current());

  // Pace: at the end of each pass of the main loop, and after each poll of a
  // wait for a key that found none (it sleeps until a key comes).
  void EndOfPass();
  void WhileWaiting();

  [[noreturn]] void EndProgram();

  // Passes of the main loop (its polls) and tone requests so far.
  uint64_t passes() const { return passes_; }
  uint64_t tone_requests() const { return tone_requests_; }

  host::Machine& machine() { return machine_; }
  const PlatformOptions& options() const { return options_; }
  Screen& screen() { return screen_; }
  Text& text() { return text_; }
  ToneEngine& tones() { return tones_; }
  PictureFiles& files() { return files_; }
  RandomGenerator& random() { return random_; }

 private:
  KeyString TakeKey(PlayPoint at, Here here);
  // Ends the program when an end was requested; `passes_` and `place_` say
  // where it was noticed.
  void CheckEnd();

  host::Machine& machine_;
  PlatformOptions options_;
  Screen screen_;
  Text text_;
  KeyboardPoller keyboard_;
  ToneEngine tones_;
  RandomGenerator random_;
  PictureFiles files_;
  Pacer pacer_;
  PlaySeam from_keyboard_;  // the seam when none is given
  PlaySeam& seam_;
  uint64_t passes_ = 0;
  uint64_t tone_requests_ = 0;
  PlayPoint::Kind place_ = PlayPoint::Kind::Title;  // where the last poll was
};

}  // namespace vq
