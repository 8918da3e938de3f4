#include "platform/program_end.h"

#include <chrono>
#include <string>

#include "host/terminal_text.h"
#include "platform/platform.h"

namespace vq {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kExitPrompt = "Press any key to return to system";
// The prompt's short pause before it waits.
constexpr host::Time kPromptPause = std::chrono::milliseconds(200);

// One step of the end sequence. A failure inside it cannot end the program a
// second time: the step is abandoned and the sequence goes on.
template <typename Step>
void Guarded(Step&& step) {
  try {
    step();
  } catch (const FatalErrorSignal&) {
  } catch (const EndProgramSignal&) {
  }
}

// Where the report and the prompt are written: the game's screen below the
// text cursor, a redirected standard output, or the terminal when no window
// was ever opened.
class ReportConsole {
 public:
  explicit ReportConsole(Platform& platform)
      : platform_(platform),
        console_(platform.machine().console()),
        on_screen_(!console_.OutputRedirected() && platform.screen().GraphicsModeActive()) {}

  bool on_screen() const { return on_screen_; }

  void LineEnd() {
    if (on_screen_) {
      platform_.text().LineEnd();
    } else {
      console_.Write(kLineEnd);
    }
  }
  void Write(std::string_view text) {
    if (on_screen_) {
      platform_.text().PrintText(text);
    } else {
      console_.Write(text);
    }
  }
  // Waits for any key, in the window or at the terminal. Keys pressed
  // before the wait do not end it.
  void WaitForKey() {
    host::Keyboard& keyboard = platform_.machine().keyboard();
    keyboard.DiscardKeys();
    if (on_screen_) {
      keyboard.WaitForKey();  // nothing comes when the window was closed
    } else {
      console_.WaitForTerminalKey();
    }
    keyboard.DiscardKeys();
  }

 private:
  Platform& platform_;
  host::Console& console_;
  bool on_screen_;
};

void ExitPrompt(Platform& platform, ReportConsole& out) {
  out.LineEnd();
  out.Write(kExitPrompt);
  host::Clock& clock = platform.machine().clock();
  clock.SleepUntil(clock.Now() + kPromptPause);
  out.WaitForKey();
  out.LineEnd();
}

// False when the picture was asked for and could not be written.
bool DumpScreen(Platform& platform) {
  const std::string& path = platform.options().dump_screen_path;
  if (path.empty()) return true;
  host::Display& display = platform.screen().display();
  const uint8_t* pixels = display.LockPixels();
  const PictureWriter write = platform.options().write_picture;
  std::string error = path + ": PNG files cannot be written by this build";
  const bool written = pixels && write && write(path, pixels, kScreenWidth, kScreenHeight, error);
  display.UnlockPixels({});
  if (!written) platform.machine().console().TellTerminal("--dump-screen: " + host::Escaped(pixels ? error : path));
  return written;
}

// Files closed and tones silenced: the first steps of either end.
void CloseFilesAndStopTones(Platform& platform) {
  Guarded([&] { platform.files().CloseAllFiles(); });
  Guarded([&] { platform.tones().StopTones(); });
}

// The display given back as it was found; the picture does not outlive the
// program. False when the picture asked for could not be written.
bool RestoreDisplay(Platform& platform) {
  bool dumped = false;
  Guarded([&] { dumped = DumpScreen(platform); });
  Guarded([&] { platform.screen().RestoreDisplay(); });
  return dumped;
}

int EndNormally(Platform& platform) {
  CloseFilesAndStopTones(platform);
  return RestoreDisplay(platform) ? 0 : kDumpFailedStatus;
}

int EndWithFailure(Platform& platform, const FatalErrorSignal& failure) {
  const std::string line = ReportLine(failure);
  host::Console& console = platform.machine().console();
  ReportConsole out(platform);
  Guarded([&] {
    out.LineEnd();
    out.Write(line);
    out.LineEnd();
  });
  CloseFilesAndStopTones(platform);
  if (!console.InputRedirected() && !console.OutputRedirected())
    Guarded([&] { ExitPrompt(platform, out); });
  RestoreDisplay(platform);
  // The window is gone, and the report with it: the terminal keeps the reason.
  if (out.on_screen()) console.TellTerminal(line);
  return 255;
}

}  // namespace

std::string ReportLine(const FatalErrorSignal& failure) {
  std::string line(ErrorMessage(failure.code));
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += FormatLocation(failure.site);
  return line;
}

int RunUntilEnd(Platform& platform, const std::function<void()>& game) { return PlayUntilEnd(platform, game).status; }

GameEnding PlayUntilEnd(Platform& platform, const std::function<void()>& game) {
  try {
    game();
  } catch (const EndProgramSignal&) {
    return {EndNormally(platform), std::nullopt};
  } catch (const FatalErrorSignal& failure) {
    return {EndWithFailure(platform, failure), failure};
  }
  // The game only ends through the two signals; should it ever return, the
  // program ends as after Escape.
  return {EndNormally(platform), std::nullopt};
}

}  // namespace vq
