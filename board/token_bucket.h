// How often an address may submit: a bucket per address that holds up to
// `burst` tokens and fills at `per_minute` a minute; a submission takes one.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vq::board {

class TokenBuckets {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBuckets(double per_minute, double burst) : per_minute_(per_minute), burst_(burst) {}
  // Takes a token of `address`'s bucket if it has one.
  bool Take(const std::string& address, Clock::time_point now = Clock::now());
  // How long until it has one again, in whole seconds (at least 1).
  int SecondsToWait(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point filled;
  };
  Bucket& Filled(const std::string& address, Clock::time_point now);
  // Forgets the buckets that are full again, when there are many.
  void Forget(Clock::time_point now);

  double per_minute_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace vq::board
