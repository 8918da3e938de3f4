#include "host/sdl/sdl_gamepad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/pc_keys.h"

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
  if (!started_) started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return started_;
}

bool SdlGamepads::Take(const SDL_Event& event, SteadyTime now, Output& out) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Open(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Close(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* pad = Find(event.cbutton.which))
        Button(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, now, out);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* pad = Find(event.caxis.which)) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->stick_x = event.caxis.value;
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->stick_y = event.caxis.value;
        pad->stick_moved = true;
      }
      return true;
    default:
      return false;
  }
}

void SdlGamepads::Settle(SteadyTime now, Output& out) {
  for (Pad& pad : pads_) {
    if (!pad.stick_moved) continue;
    pad.stick_moved = false;
    Aim(pad, now, out);
  }
  // The one due first goes first.
  KeyRepeat* repeats[] = {&direction_repeat_, &button_repeat_};
  if (button_repeat_.NextDue() < direction_repeat_.NextDue()) std::swap(repeats[0], repeats[1]);
  for (KeyRepeat* repeat : repeats)
    for (const PcKey& key : repeat->Due(now)) out.repeats.push_back(key);
}

std::optional<SteadyTime> SdlGamepads::NextRepeat() const {
  const std::optional<SteadyTime> direction = direction_repeat_.NextDue(), button = button_repeat_.NextDue();
  if (!direction || !button) return direction ? direction : button;
  return std::min(*direction, *button);
}

void SdlGamepads::Open(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (Find(id)) {  // told twice of the same one
    SDL_GameControllerClose(controller);
    return;
  }
  Pad pad;
  pad.controller = controller;
  pad.id = id;
  pads_.push_back(pad);
}

void SdlGamepads::Close(SDL_JoystickID id) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (it->id != id) continue;
    for (int button = 0; button < kButtonSlots; ++button) button_repeat_.Release(InputOf(*it, button));
    direction_repeat_.Release(DirectionInputOf(*it));
    SDL_GameControllerClose(it->controller);
    pads_.erase(it);
    return;
  }
}

SdlGamepads::Pad* SdlGamepads::Find(SDL_JoystickID id) {
  for (Pad& pad : pads_)
    if (pad.id == id) return &pad;
  return nullptr;
}

void SdlGamepads::Button(Pad& pad, int button, bool pressed, SteadyTime now, Output& out) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      pad.up = pressed;
      return Aim(pad, now, out);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      pad.down = pressed;
      return Aim(pad, now, out);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      pad.left = pressed;
      return Aim(pad, now, out);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      pad.right = pressed;
      return Aim(pad, now, out);
    case SDL_CONTROLLER_BUTTON_GUIDE:
      out.pause |= pressed;
      return;
    default:
      break;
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
  std::optional<Direction> direction = PadDirection(pad.up, pad.down, pad.left, pad.right);
  if (!direction && !(pad.up || pad.down || pad.left || pad.right))
    direction = StickDirection(pad.stick_x, pad.stick_y);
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
