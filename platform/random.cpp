#include "platform/random.h"

namespace vq {

namespace {
constexpr uint64_t kMultiplier = 0xFD43FD;  // 16,598,013
constexpr uint64_t kIncrement = 0xC39EC3;   // 12,820,163
constexpr uint64_t kStateMask = 0xFFFFFF;   // the state is 24 bits wide
constexpr float kStateRange = 16777216.0f;  // 2^24
}  // namespace

Real RandomGenerator::NextRandom() {
  state_ = static_cast<uint32_t>((kMultiplier * state_ + kIncrement) & kStateMask);
  // 24 bits fit a single's significand: the quotient is exact.
  return Real(static_cast<float>(state_) / kStateRange);
}

}  // namespace vq
