// The game's pseudo-random sequence: fixed start, never reseeded.
#pragma once

#include <cstdint>

#include "platform/real.h"

namespace vq {

class RandomGenerator {
 public:
  static constexpr uint32_t kStartState = 0x050000;
  // Advances the state and returns it divided by 2^24, in [0, 1).
  Real NextRandom();
  uint32_t state() const { return state_; }

 private:
  uint32_t state_ = kStartState;
};

}  // namespace vq
