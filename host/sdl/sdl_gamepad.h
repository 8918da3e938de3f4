// Game controllers as the keys they stand for: the d-pad and the left stick
// give the eight directions of the keypad's digits, the south button and the
// right shoulder the space bar, Start "s", Back Escape. Held, they repeat as a
// held key does: the direction held last beside the button held last. Any
// controller SDL's game-controller interface knows (or is told of by
// SDL_GAMECONTROLLERCONFIG) works, plugged in or unplugged at any time.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "host/host.h"

namespace vq::host {

using SteadyTime = std::chrono::steady_clock::time_point;

// Only the input pressed last repeats, as on a keyboard: its key at once,
// then after kDelay a steady kRate keys per second until it is released or
// another is pressed. A caller a little late gets the keys due meanwhile;
// one later than kCatchUp gets one key and the beat starts afresh, so that
// a stall never turns into a burst.
class KeyRepeat {
 public:
  static constexpr std::chrono::milliseconds kDelay{300};
  static constexpr int kRate = 30;
  static constexpr std::chrono::nanoseconds kPeriod{1'000'000'000 / kRate};
  static constexpr std::chrono::milliseconds kCatchUp{100};

  // `input` is held down and stands for `key`; returns the key to queue now.
  PcKey Press(int input, PcKey key, SteadyTime now);
  // `input` is let go; its repeats stop.
  void Release(int input);
  // The repeats due by `now`, in order.
  std::vector<PcKey> Due(SteadyTime now);
  // When the next repeat is due; nullopt while nothing repeats.
  std::optional<SteadyTime> NextDue() const;

 private:
  std::optional<int> input_;
  PcKey key_{};
  SteadyTime next_{};
};

// The eight directions, clockwise from up, and the keypad digits they send.
enum class Direction { Up, UpRight, Right, DownRight, Down, DownLeft, Left, UpLeft };
PcKey KeyOf(Direction direction);

// The stick's direction from its axes (SDL's: -32768 to 32767, y growing
// downwards): the nearest of eight equal sectors of 45 degrees; none inside
// the dead zone of a quarter of its travel.
std::optional<Direction> StickDirection(int x, int y);
inline constexpr double kStickDeadZone = 0.25;

// The d-pad's direction from the four buttons held; none for none, or for
// opposite buttons only.
std::optional<Direction> PadDirection(bool up, bool down, bool left, bool right);

// The controllers are looked at, not listened to: SDL's events for them
// would make its wait for events wake every millisecond while one is
// plugged in. Looking every kLookPeriod costs some fifty wake-ups a second,
// and only while a controller is there.
class SdlGamepads {
 public:
  static constexpr std::chrono::milliseconds kLookPeriod{20};

  // What controllers asked for: keys for the game in the order they came,
  // the fresh presses before the repeats, and whether Guide was pressed (the
  // machine's pause, never a key).
  struct Output {
    std::vector<PcKey> keys;
    std::vector<PcKey> repeats;
    bool pause = false;
  };

  SdlGamepads() = default;
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Starts SDL's game-controller interface, without its events. False when
  // it cannot.
  bool Start();

  // Looks at the controllers: those plugged in or unplugged since, what each
  // holds now; adds to `out` the presses since the last look, then the
  // repeats due.
  void Look(SteadyTime now, Output& out);
  // When to look next: soon while a controller is plugged in, or at the
  // next repeat; nullopt without a controller (looking now and then finds
  // one plugged in).
  std::optional<SteadyTime> NextLook() const;

  int connected() const { return static_cast<int>(pads_.size()); }

 private:
  // One controller plugged in, and what it held at the last look.
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> held{};
    std::optional<Direction> direction;
  };

  void FindPluggedIn();
  void ForgetUnplugged();
  void LookAt(Pad& pad, SteadyTime now, Output& out);
  void Button(Pad& pad, int button, bool pressed, SteadyTime now, Output& out);
  void Aim(Pad& pad, SteadyTime now, Output& out);
  void Repeat(SteadyTime now, Output& out);
  // The repeat's name for a button of a pad, or for its direction.
  static int InputOf(const Pad& pad, int button);
  static int DirectionInputOf(const Pad& pad);

  bool started_ = false;
  std::vector<Pad> pads_;
  SteadyTime last_look_{};
  // The direction held last repeats beside the button held last, so that
  // the sight moves while the gun fires; two directions never repeat at once.
  KeyRepeat direction_repeat_;
  KeyRepeat button_repeat_;
};

}  // namespace vq::host
