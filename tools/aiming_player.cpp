// Plays the game on the headless machine by aiming at the planes, and
// writes the keys it pressed to standard output, one byte a poll: a script
// to give the game on its standard input (for recorded demo games).
//
//   aiming_player HITS [QUODA]
//
// It starts the game, steers the sight onto the plane it has hit less often
// and fires, until it has scored HITS hits; then it lets the planes fly on, and
// at GAME OVER presses Escape. QUODA is the picture file (default ./quoda).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/game.h"
#include "host/headless/headless_machine.h"
#include "platform/program_end.h"
#include "record/machine_overlay.h"
#include "tools/tool_arguments.h"

namespace {

using vq::Real;

double D(Real r) { return static_cast<double>(r.value()); }

// How far a plane still has to fly to its tower, in passes.
double PassesToTower(const vq::Plane& plane, vq::Side side) {
  const double distance = side == vq::Side::Left ? 265 - D(plane.X) : D(plane.X) - 410;
  return distance / D(plane.Step);
}

// The key that brings the sight toward the middle of the plane's body, or
// fires when it is on it.
char KeyToward(const vq::GameState& s, const vq::Plane& plane, vq::Side side) {
  const double sx = D(s.Sight.X), sy = D(s.Sight.Y);
  const double px = D(plane.X), py = D(plane.Y);
  const double body_left = side == vq::Side::Left ? px - 20 : px;
  const bool on_body = body_left + 2 < sx && sx < body_left + 18;
  const bool on_height = py - 2 < sy && sy < py + 1;
  if (on_body && on_height) return ' ';
  const int up_down = on_height ? 0 : (sy < py - 0.5 ? +1 : -1);  // +1: down the screen
  const double target_x = body_left + 10 + (side == vq::Side::Left ? 6 : -6);  // lead the plane a little
  const int left_right = on_body ? 0 : (sx < target_x ? +1 : -1);
  static const char kKeys[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
  return kKeys[up_down + 1][left_right + 1];
}

class AimingConsole : public vq::host::Console {
 public:
  explicit AimingConsole(int hits) : hits_(hits) {}
  void Watch(const vq::Game& game) { game_ = &game; }
  bool InputRedirected() const override { return true; }
  bool OutputRedirected() const override { return true; }
  void Write(std::string_view) override {}
  std::optional<uint8_t> ReadInputByte() override {
    CountHits();
    const char key = Next();
    keys_.push_back(key);
    return static_cast<uint8_t>(key);
  }
  void TellTerminal(std::string_view) override {}
  bool WaitForTerminalKey() override { return false; }
  const std::string& keys() const { return keys_; }
  int left_hits() const { return left_hits_; }
  int right_hits() const { return right_hits_; }

 private:
  char Next() {
    const vq::GameState& s = game_->state;
    if (keys_.empty()) return 's';
    if (s.LeftTowerDown == 1 && s.RightTowerDown == 1) return 27;
    const bool aiming = D(s.Score) < 50.0 * hits_;
    if (!aiming) return '5';
    // The plane hit less often, once the sight can reach it; else the other.
    const bool left_open = s.LeftTowerDown != 1 && D(s.LeftPlane.X) > 30;
    const bool right_open = s.RightTowerDown != 1 && D(s.RightPlane.X) < 600;
    const bool left = left_open && (!right_open || left_hits_ < right_hits_ ||
                                    (left_hits_ == right_hits_ && PassesToTower(s.LeftPlane, vq::Side::Left) <=
                                                                      PassesToTower(s.RightPlane, vq::Side::Right)));
    if (!left && !right_open) return '5';
    return left ? KeyToward(s, s.LeftPlane, vq::Side::Left) : KeyToward(s, s.RightPlane, vq::Side::Right);
  }

  // A hit sends its plane back to its edge, a little faster.
  void CountHits() {
    if (!game_) return;
    const vq::GameState& s = game_->state;
    if (D(s.LeftPlane.Step) > left_step_ && left_step_ > 0) ++left_hits_;
    if (D(s.RightPlane.Step) > right_step_ && right_step_ > 0) ++right_hits_;
    left_step_ = D(s.LeftPlane.Step);
    right_step_ = D(s.RightPlane.Step);
  }

  const vq::Game* game_ = nullptr;
  int hits_;
  double left_step_ = 0, right_step_ = 0;
  int left_hits_ = 0, right_hits_ = 0;
  std::string keys_;
};

}  // namespace

int main(int argc, char** argv) {
  const vq::tools::ToolUsage usage{
      .name = "aiming_player",
      .operands = "HITS [QUODA]",
      .description = "Plays the game on the headless machine, aiming at the planes until it has\n"
                     "scored HITS hits, and writes the keys it pressed to standard output. QUODA\n"
                     "is the picture file (default ./quoda).\n",
      .fewest_operands = 1,
      .most_operands = 2};
  int status = 0;
  const auto arguments = vq::tools::ParseToolArguments(argc, argv, usage, status);
  if (!arguments) return status;
  const std::string& hits_text = arguments->operands[0];
  int hits = 0;
  const auto [end, error] = std::from_chars(hits_text.data(), hits_text.data() + hits_text.size(), hits);
  if (error != std::errc() || end != hits_text.data() + hits_text.size() || hits < 0) {
    std::fprintf(stderr, "aiming_player: HITS wants a whole number, 0 or more, not '%s' (see --help)\n", hits_text.c_str());
    return 2;
  }
  std::ifstream picture_file(arguments->operands.size() == 2 ? arguments->operands[1] : "quoda", std::ios::binary);
  std::stringstream picture;
  picture << picture_file.rdbuf();

  vq::host::HeadlessMachine machine;
  machine.files().Add("quoda", picture.str());
  vq::record::MachineOverlay aiming(machine);
  AimingConsole console(hits);
  aiming.console_ = &console;
  vq::PlatformOptions unpaced;
  unpaced.passes_per_second = 0;
  vq::Platform platform(aiming, unpaced);
  vq::Game game{platform, vq::GameState{}};
  console.Watch(game);
  vq::RunUntilEnd(platform, [&] { vq::RunGame(game); });
  std::fwrite(console.keys().data(), 1, console.keys().size(), stdout);
  std::fprintf(stderr, "aiming_player: %zu keys, hits on the left plane %d, on the right plane %d, score %s\n",
               console.keys().size(), console.left_hits(), console.right_hits(),
               std::to_string(D(game.state.Score)).c_str());
  return 0;
}
