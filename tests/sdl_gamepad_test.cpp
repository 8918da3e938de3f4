#include "host/sdl/sdl_gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "test_support.h"

namespace vq::host {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

const SteadyTime t0 = SteadyTime{} + 1000s;  // the virtual clock's start

std::string CharactersOf(const std::vector<PcKey>& keys) {
  std::string s;
  for (const PcKey& k : keys) s += static_cast<char>(k.character);
  return s;
}

std::string Keys(const SdlGamepads::Output& out) { return CharactersOf(out.keys) + CharactersOf(out.repeats); }

// ---- Repeat, on a virtual clock ----

// Counts the keys a held input gives in [from, until), stepping the clock
// by `step` as a main loop would.
int KeysBetween(KeyRepeat& r, SteadyTime from, SteadyTime until, std::chrono::nanoseconds step) {
  int keys = 0;
  for (SteadyTime t = from; t < until; t += step) keys += static_cast<int>(r.Due(t).size());
  return keys;
}

TEST(KeyRepeat, AKeyAtOnceThenAfterTheDelayThirtyASecondUntilReleased) {
  KeyRepeat r;
  const PcKey space{' ', 57};
  EXPECT_EQ(r.Press(1, space, t0), space);
  EXPECT_TRUE(r.Due(t0).empty());
  EXPECT_TRUE(r.Due(t0 + 299ms).empty()) << "nothing before the delay";
  EXPECT_EQ(r.NextDue(), t0 + 300ms);
  EXPECT_EQ(r.Due(t0 + 300ms), std::vector<PcKey>{space});
  EXPECT_EQ(r.NextDue(), t0 + 300ms + KeyRepeat::kPeriod);
  // Then one second of holding, the clock looked at every millisecond.
  EXPECT_EQ(KeysBetween(r, t0 + 301ms, t0 + 1301ms, 1ms), 30);
  r.Release(1);
  EXPECT_FALSE(r.NextDue());
  EXPECT_TRUE(r.Due(t0 + 5s).empty()) << "released: no more";
}

TEST(KeyRepeat, OnlyTheInputPressedLastRepeatsAndALateCallerGetsNoBurst) {
  KeyRepeat r;
  r.Press(1, PcKey{'8', 72}, t0);
  r.Press(2, PcKey{'6', 77}, t0 + 100ms);
  r.Release(1);  // the one no longer repeating: changes nothing
  EXPECT_EQ(r.NextDue(), t0 + 400ms) << "the delay starts again with the new input";
  EXPECT_EQ(CharactersOf(r.Due(t0 + 400ms)), "6");
  // The main loop did not look for two seconds: one key, and the beat from then.
  EXPECT_EQ(r.Due(t0 + 2400ms).size(), 1u);
  EXPECT_EQ(r.NextDue(), t0 + 2400ms + KeyRepeat::kPeriod);
  // Looked at a little late, every 50 ms: the keys due meanwhile come, none lost.
  EXPECT_EQ(KeysBetween(r, t0 + 2450ms, t0 + 3450ms, 50ms), 30);
  // Late by less than the catch-up: the keys due meanwhile, no more.
  EXPECT_EQ(r.Due(*r.NextDue() + 99ms).size(), 3u);
}

// ---- Directions ----

struct Aimed {
  int x, y;
  char key;  // 0: none
};

TEST(Gamepad, TheStickGivesEightEqualSectorsOutsideAQuarterOfItsTravel) {
  const auto at = [](double degrees_from_up, double travel) {
    const double a = degrees_from_up * std::numbers::pi / 180;
    return std::pair<int, int>{static_cast<int>(std::lround(std::sin(a) * travel * 32767)),
                               static_cast<int>(std::lround(-std::cos(a) * travel * 32767))};
  };
  const std::string digits = "89632147";  // clockwise from up
  for (int sector = 0; sector < 8; ++sector) {
    for (const double off : {-22.0, -10.0, 0.0, 10.0, 22.0}) {
      for (const double travel : {0.3, 0.7, 1.0}) {
        const auto [x, y] = at(sector * 45.0 + off, travel);
        const std::optional<Direction> d = StickDirection(x, y);
        ASSERT_TRUE(d) << x << ", " << y;
        EXPECT_EQ(KeyOf(*d).character, digits[sector]) << sector * 45.0 + off << " degrees at " << travel;
      }
    }
  }
  const Aimed cases[] = {
      {0, 0, 0},         {8000, 0, 0},        {0, -8000, 0},   {5700, 5700, 0},      // inside the dead zone
      {8400, 0, '6'},    {0, -8400, '8'},     {6000, 6000, '3'}, {-32768, 0, '4'},
      {32767, 32767, '3'}, {-32768, -32768, '7'}, {-32768, 32767, '1'}, {32767, -32768, '9'},
  };
  for (const Aimed& c : cases) {
    const std::optional<Direction> d = StickDirection(c.x, c.y);
    EXPECT_EQ(d ? KeyOf(*d).character : 0, c.key) << c.x << ", " << c.y;
  }
}

TEST(Gamepad, TheDpadGivesItsEightDirectionsAsKeypadDigits) {
  const struct {
    bool up, down, left, right;
    char key;
  } cases[] = {
      {true, false, false, false, '8'}, {true, false, false, true, '9'}, {false, false, false, true, '6'},
      {false, true, false, true, '3'},  {false, true, false, false, '2'}, {false, true, true, false, '1'},
      {false, false, true, false, '4'}, {true, false, true, false, '7'},  {false, false, false, false, 0},
      {true, true, false, false, 0},    {true, true, true, false, '4'},   {true, true, true, true, 0},
  };
  for (const auto& c : cases) {
    const std::optional<Direction> d = PadDirection(c.up, c.down, c.left, c.right);
    EXPECT_EQ(d ? KeyOf(*d).character : 0, c.key) << c.up << c.down << c.left << c.right;
  }
  EXPECT_EQ(KeyOf(Direction::Up), (PcKey{'8', 72})) << "the keypad's 8 with Num Lock on";
  EXPECT_EQ(KeyOf(Direction::DownLeft), (PcKey{'1', 79}));
}

// ---- Controllers through SDL's virtual joystick ----

constexpr int kAxes = 6, kButtons = 15;
// SDL lays out a virtual controller's buttons in the order of its own names.
enum VirtualButton { kSouth = 0, kEast = 1, kBack = 4, kGuide = 5, kStart = 6, kLeftShoulder = 9, kRightShoulder = 10,
                     kUp = 11, kDown = 12, kLeft = 13, kRight = 14 };
// A controller SDL does not know, told of in SDL_GAMECONTROLLERCONFIG.
constexpr char kToldOf[] = "03000000d0d000000e0f000000000000,Made-up pad,a:b0,b:b1,start:b7,leftx:a0,lefty:a1,";

// A controller made up by SDL, plugged in after the pads started watching.
class VirtualPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pads_.Start()) << SDL_GetError();
    Plug();
  }
  void TearDown() override {
    if (joystick_) Unplug();
  }

  void Plug() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kAxes, kButtons, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    ASSERT_NE(joystick_, nullptr);
    index_ = index;
    Pump(t0);
  }
  void Unplug() {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    Pump(now_);
  }
  // What the pads find at `now`.
  SdlGamepads::Output Pump(SteadyTime now) {
    now_ = now;
    SdlGamepads::Output out;
    pads_.Look(now, out);
    return out;
  }
  std::string Press(int button, SteadyTime now) {
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_PRESSED);
    return Keys(Pump(now));
  }
  std::string Release(int button, SteadyTime now) {
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_RELEASED);
    return Keys(Pump(now));
  }
  std::string Stick(int x, int y, SteadyTime now) {
    SDL_JoystickSetVirtualAxis(joystick_, 0, static_cast<Sint16>(x));
    SDL_JoystickSetVirtualAxis(joystick_, 1, static_cast<Sint16>(y));
    return Keys(Pump(now));
  }

  ScopedEnv config_{"SDL_GAMECONTROLLERCONFIG", kToldOf};
  SdlGamepads pads_;
  SDL_Joystick* joystick_ = nullptr;
  int index_ = -1;
  SteadyTime now_ = t0;
};

TEST_F(VirtualPadTest, ControllersToldOfInTheEnvironmentAreKnown) {
  EXPECT_EQ(pads_.connected(), 1);
  const char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString("03000000d0d000000e0f000000000000"));
  ASSERT_NE(mapping, nullptr);
  EXPECT_NE(std::string(mapping).find("Made-up pad"), std::string::npos);
  SDL_free(const_cast<char*>(mapping));
}

TEST_F(VirtualPadTest, ButtonsGiveTheirKeysAndGuideOnlyPauses) {
  const struct {
    int button;
    std::string keys;
  } cases[] = {{kSouth, " "}, {kRightShoulder, " "}, {kStart, "s"}, {kBack, "\x1b"}, {kEast, ""}, {kLeftShoulder, ""}};
  SteadyTime t = t0;
  for (const auto& c : cases) {
    EXPECT_EQ(Press(c.button, t), c.keys) << "button " << c.button;
    EXPECT_EQ(Release(c.button, t += 10ms), "") << "button " << c.button;
  }
  SDL_JoystickSetVirtualButton(joystick_, kGuide, SDL_PRESSED);
  const SdlGamepads::Output guide = Pump(t += 10ms);
  EXPECT_TRUE(guide.pause);
  EXPECT_TRUE(guide.keys.empty());
  EXPECT_FALSE(Pump(t += 10ms).pause) << "once per press";
}

TEST_F(VirtualPadTest, TheDpadAndTheStickGiveDirectionsAndDiagonals) {
  SteadyTime t = t0;
  EXPECT_EQ(Press(kUp, t), "8");
  EXPECT_EQ(Press(kRight, t += 10ms), "9") << "up and right together";
  EXPECT_EQ(Release(kUp, t += 10ms), "6");
  EXPECT_EQ(Release(kRight, t += 10ms), "");
  const Aimed stick[] = {{0, -32768, '8'}, {23000, 23000, '3'}, {-30000, 1000, '4'}, {5000, -5000, 0}, {-9000, 9000, '1'}};
  for (const Aimed& a : stick) EXPECT_EQ(Stick(a.x, a.y, t += 10ms), a.key ? std::string(1, a.key) : "") << a.x << ", " << a.y;
  EXPECT_EQ(Stick(-20000, 20000, t += 10ms), "") << "the same sector: no new key";
  EXPECT_EQ(Stick(0, 0, t += 10ms), "");
  EXPECT_EQ(Keys(Pump(t + 2s)), "") << "back in the middle: nothing repeats";
}

TEST_F(VirtualPadTest, AHeldDirectionRepeatsAndStopsTheMomentItIsReleased) {
  EXPECT_EQ(Stick(32767, 0, t0), "6");
  EXPECT_EQ(Keys(Pump(t0 + 299ms)), "");
  EXPECT_EQ(Keys(Pump(t0 + 300ms)), "6");
  std::string held;
  for (SteadyTime t = t0 + 301ms; t <= t0 + 1300ms; t += 1ms) held += Keys(Pump(t));
  EXPECT_EQ(held, std::string(30, '6'));
  // Turned to another direction: one key at once, the delay again, and the
  // old direction never repeats beside it.
  EXPECT_EQ(Stick(0, 32767, t0 + 1301ms), "2");
  EXPECT_EQ(Keys(Pump(t0 + 1600ms)), "");
  EXPECT_EQ(Keys(Pump(t0 + 1601ms)), "2");
  EXPECT_EQ(Stick(0, 0, t0 + 1602ms), "");
  EXPECT_EQ(Keys(Pump(t0 + 3s)), "") << "released";
}

// The direction held repeats beside the fire button held: the sight moves
// while the gun fires.
TEST_F(VirtualPadTest, ADirectionAndTheFireButtonRepeatSideBySide) {
  EXPECT_EQ(Press(kLeft, t0), "4");
  EXPECT_EQ(Press(kSouth, t0 + 100ms), " ");
  std::string held;
  for (SteadyTime t = t0 + 101ms; t <= t0 + 1100ms; t += 1ms) held += Keys(Pump(t));
  EXPECT_EQ(std::count(held.begin(), held.end(), '4'), 25);  // at 300 ms and 24 beats after, to 1100 ms
  EXPECT_EQ(std::count(held.begin(), held.end(), ' '), 22);  // at 400 ms and 21 beats after
  EXPECT_EQ(Release(kLeft, t0 + 1101ms), "");
  EXPECT_EQ(Release(kSouth, t0 + 1102ms), "");
  EXPECT_EQ(Keys(Pump(t0 + 3s)), "");
}

TEST_F(VirtualPadTest, UnpluggedWhileHeldStopsAndPluggedInAgainWorks) {
  EXPECT_EQ(Press(kSouth, t0), " ");
  Unplug();
  EXPECT_EQ(pads_.connected(), 0);
  EXPECT_FALSE(pads_.NextLook()) << "no controller: nothing to look at soon";
  EXPECT_EQ(Keys(Pump(t0 + 2s)), "");
  Plug();
  EXPECT_EQ(pads_.connected(), 1);
  EXPECT_EQ(Press(kStart, t0 + 3s), "s");
}

}  // namespace
}  // namespace vq::host
