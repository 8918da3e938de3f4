#include "host/sdl/sdl_gamepad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/pc/pc_keys.h"

namespace vq::host {
namespace {

constexpr int kButtonSlots = SDL_CONTROLLER_BUTTON_MAX + 1;  // the last for the direction
constexpr double kFullTravel = 32767.0;

PcKey PlainKey(KeyPlace place) {
  return TranslatePcKey(place, kUsCharacter, KeyModifiers{}).value_or(PcKey{});
}

// The key a button stands for; nullopt for the buttons that send none.
std::optional<PcKey> KeyOfButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:  // the south face button
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PlainKey(KeyPlace::Space);
    case SDL_CONTROLLER_BUTTON_START:
      return PlainKey(KeyPlace::S);
    case SDL_CONTROLLER_BUTTON_BACK:
      return PlainKey(KeyPlace::Escape);
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- Repeat ----

PcKey KeyRepeat::Press(int input, PcKey key, SteadyTime now) {
  input_ = input;
  key_ = key;
  next_ = now + kDelay;
  return key;
}

void KeyRepeat::Release(int input) {
  if (input_ == input) input_.reset();
}

std::vector<PcKey> KeyRepeat::Due(SteadyTime now) {
  std::vector<PcKey> keys;
  if (!input_) return keys;
  if (next_ + kCatchUp < now) next_ = now;  // after a stall: one key, and the beat from now
  for (; next_ <= now; next_ += kPeriod) keys.push_back(key_);
  return keys;
}

std::optional<SteadyTime> KeyRepeat::NextDue() const {
  if (!input_) return std::nullopt;
  return next_;
}

// ---- Directions ----

PcKey KeyOf(Direction direction) {
  static constexpr KeyPlace kDigits[] = {KeyPlace::Keypad8, KeyPlace::Keypad9, KeyPlace::Keypad6,
                                         KeyPlace::Keypad3, KeyPlace::Keypad2, KeyPlace::Keypad1,
                                         KeyPlace::Keypad4, KeyPlace::Keypad7};
  KeyModifiers num_lock;
  num_lock.num_lock = true;
  return TranslatePcKey(kDigits[static_cast<int>(direction)], kUsCharacter, num_lock).value_or(PcKey{});
}

std::optional<Direction> StickDirection(int x, int y) {
  const double right = x / kFullTravel, up = -y / kFullTravel;
  if (std::hypot(right, up) < kStickDeadZone) return std::nullopt;
  // Clockwise from up, in eighths of a turn, each sector centred on its direction.
  const double turns = std::atan2(right, up) / (2 * std::numbers::pi);
  const int sector = static_cast<int>(std::lround(turns * 8)) & 7;
  return static_cast<Direction>(sector);
}

std::optional<Direction> PadDirection(bool up, bool down, bool left, bool right) {
  const int across = int{right} - int{left}, downwards = int{down} - int{up};
  if (across == 0 && downwards == 0) return std::nullopt;
  return StickDirection(across * 32767, downwards * 32767);
}

// ---- Controllers ----

SdlGamepads::~SdlGamepads() {
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGamepads::Start() {
  if (started_) return true;
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  // No events: SDL keeps the state of the buttons and axes without them.
  if (started_) SDL_JoystickEventState(SDL_IGNORE);
  if (started_) SDL_GameControllerEventState(SDL_IGNORE);
  return started_;
}

void SdlGamepads::Look(SteadyTime now, Output& out) {
  if (!started_) return;
  last_look_ = now;
  SDL_GameControllerUpdate();  // also finds the controllers plugged in and unplugged
  ForgetUnplugged();
  FindPluggedIn();
  for (Pad& pad : pads_) LookAt(pad, now, out);
  Repeat(now, out);
}

std::optional<SteadyTime> SdlGamepads::NextLook() const {
  if (pads_.empty()) return std::nullopt;
  SteadyTime next = last_look_ + kLookPeriod;
  for (const KeyRepeat* repeat : {&direction_repeat_, &button_repeat_})
    if (const std::optional<SteadyTime> due = repeat->NextDue()) next = std::min(next, *due);
  return next;
}

void SdlGamepads::FindPluggedIn() {
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (!SDL_IsGameController(index)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    bool known = false;
    for (const Pad& pad : pads_) known |= pad.id == id;
    if (known) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (!controller) continue;
    Pad pad;
    pad.controller = controller;
    pad.id = id;
    pads_.push_back(pad);
  }
}

// A controller unplugged holds nothing any more.
void SdlGamepads::ForgetUnplugged() {
  std::erase_if(pads_, [&](Pad& pad) {
    if (SDL_GameControllerGetAttached(pad.controller)) return false;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) button_repeat_.Release(InputOf(pad, button));
    direction_repeat_.Release(DirectionInputOf(pad));
    SDL_GameControllerClose(pad.controller);
    return true;
  });
}

// The presses and releases since the last look, in the order of the buttons;
// then where the sticks and the d-pad point.
void SdlGamepads::LookAt(Pad& pad, SteadyTime now, Output& out) {
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    const bool held = SDL_GameControllerGetButton(pad.controller, static_cast<SDL_GameControllerButton>(button));
    if (held == pad.held[button]) continue;
    pad.held[button] = held;
    Button(pad, button, held, now, out);
  }
  Aim(pad, now, out);
}

void SdlGamepads::Repeat(SteadyTime now, Output& out) {
  // The one due first goes first.
  KeyRepeat* repeats[] = {&direction_repeat_, &button_repeat_};
  if (button_repeat_.NextDue() < direction_repeat_.NextDue()) std::swap(repeats[0], repeats[1]);
  for (KeyRepeat* repeat : repeats)
    for (const PcKey& key : repeat->Due(now)) out.repeats.push_back(key);
}

void SdlGamepads::Button(Pad& pad, int button, bool pressed, SteadyTime now, Output& out) {
  if (button == SDL_CONTROLLER_BUTTON_GUIDE) {
    out.pause |= pressed;
    return;
  }
  const std::optional<PcKey> key = KeyOfButton(button);
  if (!key) return;
  if (pressed)
    out.keys.push_back(button_repeat_.Press(InputOf(pad, button), *key, now));
  else
    button_repeat_.Release(InputOf(pad, button));
}

// The d-pad when any of it is held, else the stick; a new direction is a
// new press, so that two directions never repeat at once.
void SdlGamepads::Aim(Pad& pad, SteadyTime now, Output& out) {
  const bool up = pad.held[SDL_CONTROLLER_BUTTON_DPAD_UP], down = pad.held[SDL_CONTROLLER_BUTTON_DPAD_DOWN],
             left = pad.held[SDL_CONTROLLER_BUTTON_DPAD_LEFT], right = pad.held[SDL_CONTROLLER_BUTTON_DPAD_RIGHT];
  std::optional<Direction> direction = PadDirection(up, down, left, right);
  if (!(up || down || left || right))
    direction = StickDirection(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX),
                               SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY));
  if (direction == pad.direction) return;
  pad.direction = direction;
  if (direction)
    out.keys.push_back(direction_repeat_.Press(DirectionInputOf(pad), KeyOf(*direction), now));
  else
    direction_repeat_.Release(DirectionInputOf(pad));
}

int SdlGamepads::InputOf(const Pad& pad, int button) { return pad.id * kButtonSlots + button; }

int SdlGamepads::DirectionInputOf(const Pad& pad) { return InputOf(pad, kButtonSlots - 1); }

}  // namespace vq::host
