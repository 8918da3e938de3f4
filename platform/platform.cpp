/*
 * Passes the game's calls to the screen, text, keyboard, tone and file objects built over one
 * machine, and stamps a fatal failure with the game's call site unless it already carries one. Key
 * polls and tone requests also go through the seam, which may supply the key or end the game.
 * Polls record the place and pass count that a later end check reports.
 */
#include "platform/platform.h"

#include "platform/flood_fill.h"

namespace vq {

// Members are built in the order the class declares them, so `options_` is filled before `pacer_`
// reads it, and `from_keyboard_` exists before `seam_` may refer to it.
Platform::Platform(host::Machine& machine, PlatformOptions options, PlaySeam* seam)
    : machine_(machine),
      options_(std::move(options)),
      screen_(machine.display()),
      text_(screen_, machine.console()),
      keyboard_(machine.keyboard(), machine.console()),
      tones_(machine),
      files_(machine.files()),
      pacer_(machine, options_.passes_per_second),
      seam_(seam ? *seam : from_keyboard_) {}

void Platform::EnterGraphicsMode(Here here) {
  AtCallSite(here, [&] {
    // Asked before the mode is entered, since afterwards the answer would no longer tell a first
    // entry from a repeated one, which leaves the cursor alone.
    const bool was_active = screen_.GraphicsModeActive();
    screen_.EnterGraphicsMode();
    if (!was_active) text_.ResetCursor();
  });
}

void Platform::ClearScreen(Here here) {
  AtCallSite(here, [&] {
    screen_.ClearScreen();
    text_.ResetCursor();
  });
}

void Platform::DrawCircle(Wide cx, Wide cy, Wide radius, int colour, Here here) {
  AtCallSite(here, [&] { screen_.DrawCircle(cx, cy, radius, colour); });
}

void Platform::FloodFill(Wide x, Wide y, int fill, int border, Here here) {
  AtCallSite(here, [&] { vq::FloodFill(screen_, x, y, fill, border); });
}

void Platform::SetTextCursor(int row, int column, Here here) {
  AtCallSite(here, [&] { text_.SetTextCursor(row, column); });
}

void Platform::PrintText(std::string_view text, Here here) {
  AtCallSite(here, [&] { text_.PrintText(text); });
}

void Platform::PrintLine(std::string_view text, Here here) {
  AtCallSite(here, [&] { text_.PrintLine(text); });
}

void Platform::PrintNumber(Real value, Here here) {
  AtCallSite(here, [&] { text_.PrintNumber(value); });
}

// The new number is only proposed here; TakeKey stores it after its end check. With 41 passes
// done, this poll is 42, but an end noticed before it is reported at 41.
KeyString Platform::PollKey(Here here) { return TakeKey({PlayPoint::Kind::Pass, passes_ + 1}, here); }

KeyString Platform::PollKey(KeyWait wait, Here here) {
  return TakeKey({wait == KeyWait::Title ? PlayPoint::Kind::Title : PlayPoint::Kind::GameOver, 0}, here);
}

KeyString Platform::TakeKey(PlayPoint at, Here here) {
  place_ = at.kind;
  CheckEnd();
  const uint64_t passes_before = passes_;
  if (at.kind == PlayPoint::Kind::Pass) passes_ = at.count;
  // A key from the seam skips both the keyboard and the Polled report.
  if (const std::optional<KeyString> given = seam_.KeyFor(at)) return *given;
  try {
    const KeyString key = AtCallSite(here, [&] { return keyboard_.PollKey(); });
    seam_.Polled(at, key);
    return key;
  } catch (const EndProgramSignal&) {
    // A wait for the next byte of input that an end request cut short ends
    // the game as that request noticed before this poll would have; only
    // the input itself running out is its end.
    if (machine_.EndRequested()) {
      // Back from 42 to 41, say, so that CheckEnd reports the passes completed; it then throws,
      // and the input-end report below is not reached.
      passes_ = passes_before;
      CheckEnd();
    }
    seam_.Ended(at, PlayEnd::InputEnd);
    throw;
  }
}

void Platform::PlayTone(int16_t frequency, Wide duration, Here here) {
  ++tone_requests_;
  // Outside the try block, so an end thrown by the seam itself is not reported back to it as a
  // request.
  seam_.BeforeTone(tone_requests_);
  try {
    AtCallSite(here, [&] { tones_.PlayTone(frequency, duration); });
  } catch (const EndProgramSignal&) {
    // Only an end request ends a tone's wait.
    seam_.Ended({PlayPoint::Kind::Tone, tone_requests_}, PlayEnd::Requested);
    throw;
  }
}

void Platform::StopTones(Here here) {
  AtCallSite(here, [&] { tones_.StopTones(); });
}

void Platform::OpenPictureFile(std::string_view mode, int file_number, std::string_view name,
                               Here here) {
  AtCallSite(here, [&] { files_.OpenPictureFile(mode, file_number, name); });
}

Real Platform::ReadNumber(int file_number, Here here) {
  return AtCallSite(here, [&] { return files_.ReadNumber(file_number); });
}

void Platform::ClosePictureFile(int file_number, Here here) {
  // The list holds one number, as an empty one would close every channel.
  AtCallSite(here, [&] { files_.ClosePictureFile({file_number}); });
}

void Platform::EndOfPass() {
  // Pacing comes first, so that a request arriving during it is noticed now.
  pacer_.EndOfPass();
  CheckEnd();
}

void Platform::WhileWaiting() {
  pacer_.WhileWaiting();
  CheckEnd();
}

void Platform::EndProgram() { vq::EndProgram(); }

void Platform::CheckEnd() {
  // Only passes carry a count: {Pass, 42} in the main loop, {Title, 0} in the title wait.
  const PlayPoint here{place_, place_ == PlayPoint::Kind::Pass ? passes_ : 0};
  if (seam_.EndsAt(here)) vq::EndProgram();
  if (!machine_.EndRequested()) return;
  seam_.Ended(here, PlayEnd::Requested);
  vq::EndProgram();
}

}  // namespace vq
