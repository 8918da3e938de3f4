// Screenshots: the frame buffer as it stands, saved as an indexed PNG in the
// player's pictures folder under a name that carries the date and time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vq::host {

// Where screenshots go: `chosen` when given; else the desktop's pictures
// folder as `xdg-user-dir PICTURES` names it, when that is a folder; else
// the home directory; else the current directory.
std::string ScreenshotFolder(const std::string& chosen);

// "vorquoda-YYYY-MM-DD-HHMMSS.png" for the local time `when`; from the
// second on, `-2`, `-3`, ... before ".png".
std::string ScreenshotName(const std::tm& when, int attempt);

struct ScreenshotResult {
  bool saved = false;
  std::string path;     // the file written, when saved
  std::string message;  // one line for the terminal, without its end
  std::string reason;   // why it was not saved, in a few words
};

// Writes the 640 x 350 frame buffer `pixels` into `folder`, named for `when`,
// never over a file that is there.
ScreenshotResult SaveScreenshot(const uint8_t* pixels, const std::string& folder, const std::tm& when);

// Print Screen: saves `pixels` now, in the folder ScreenshotFolder(`chosen`)
// finds.
ScreenshotResult TakeScreenshot(const uint8_t* pixels, const std::string& chosen);

}  // namespace vq::host
