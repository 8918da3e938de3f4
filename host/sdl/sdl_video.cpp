#include "host/sdl/sdl_video.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vq::host {
namespace {

std::string_view CurrentVideoDriver() { return SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : ""; }

// The video drivers that show nothing; they have no events of their own
// either: every event on them is pushed.
bool ShowsNothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Whether SDL fell back on a video driver that shows nothing, which counts
// as no display at all unless SDL_VIDEODRIVER names it.
bool ShowsNothingUnasked() {
  const std::string_view driver = CurrentVideoDriver();
  if (!ShowsNothing(driver)) return false;
  const char* named = SDL_getenv("SDL_VIDEODRIVER");
  if (!named) return true;
  for (std::string_view rest = named; !rest.empty();) {  // a list, separated by commas
    const size_t comma = rest.find(',');
    const std::string_view one = rest.substr(0, comma);
    if (one.size() == driver.size() && SDL_strncasecmp(one.data(), driver.data(), one.size()) == 0) return false;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return true;
}

// SDL's software renderer draws into the window's own frame buffer: no
// graphics library is loaded, and only the parts that changed are drawn
// again. Another renderer is used only when SDL_RENDER_DRIVER names it.
void PreferTheSoftwareRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");            // the environment's own wins
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");        // the window's frame buffer as it is
}

// Whether the player's session has a message bus: one named in the
// environment, or the user's own in the runtime folder.
bool SessionBusHere() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named && *named) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat bus {};
  return stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

// A variable of this process's environment, set while SDL starts and put
// back as it was then: no program started later sees it. The environment
// is not safe to change while another thread reads it: SDL's video starts
// before any other thread of the game's (the window's icon is drawn on one
// once the window is made).
class WhileSdlStarts {
 public:
  WhileSdlStarts(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    setenv(name, value, 1);
  }
  ~WhileSdlStarts() {
    if (was_) {
      setenv(name_, was_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  WhileSdlStarts(const WhileSdlStarts&) = delete;
  WhileSdlStarts& operator=(const WhileSdlStarts&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

// SDL's video, started with less than SDL would do on its own:
//  - SDL looks for the session's message bus as it starts, and without one
//    the bus library starts a program (dbus-launch) to make a bus for the
//    display, which no service the game could use is on: a wait at every
//    start, and a bus left running after the game where that program is
//    installed. Where there is no bus, SDL is told of an address that leads
//    nowhere, and goes on without the bus, as it does when none can be made.
//  - SDL opens an input method on X, which reads the locale's whole table
//    of compose sequences (thousands of lines; the longest part of SDL's
//    start). The window takes keys, never text: its table is empty, and
//    every key, a dead one too, reaches the game as it is pressed.
int InitVideo() {
  std::optional<WhileSdlStarts> no_bus;
  if (!SessionBusHere()) no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  const WhileSdlStarts no_compose_table("XCOMPOSEFILE", "/dev/null");
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

SdlVideo::SdlVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  PreferTheSoftwareRenderer();
  ready_ = InitVideo() == 0;
  if (ready_ && ShowsNothingUnasked()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ready_ = false;
  }
  if (!ready_) return;
  x11_ = CurrentVideoDriver() == "x11";
  pushed_events_only_ = ShowsNothing(CurrentVideoDriver());
}

SdlVideo::~SdlVideo() {
  if (ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!lost_) SDL_Quit();
}

void SdlVideo::Lose() {
  ready_ = false;
  lost_ = true;
}

}  // namespace vq::host
