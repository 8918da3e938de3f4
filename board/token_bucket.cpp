#include "board/token_bucket.h"

#include <algorithm>
#include <cmath>

namespace vq::board {
namespace {
// Beyond this many addresses, those whose buckets are full are forgotten.
constexpr size_t kAddressesKept = 100000;
}  // namespace

TokenBuckets::Bucket& TokenBuckets::Filled(const std::string& address, Clock::time_point now) {
  auto [at, made] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& bucket = at->second;
  if (!made) {
    const double minutes = std::chrono::duration<double>(now - bucket.filled).count() / 60;
    bucket.tokens = std::min(burst_, bucket.tokens + minutes * per_minute_);
    bucket.filled = now;
  }
  return bucket;
}

void TokenBuckets::Forget(Clock::time_point now) {
  if (buckets_.size() < kAddressesKept) return;
  std::erase_if(buckets_, [&](const auto& entry) {
    const double minutes = std::chrono::duration<double>(now - entry.second.filled).count() / 60;
    return entry.second.tokens + minutes * per_minute_ >= burst_;
  });
  // Addresses without number (a network's worth of them, each sending
  // once) must not take the server's memory: beyond four times the bound,
  // every bucket starts full again.
  if (buckets_.size() >= 4 * kAddressesKept) buckets_.clear();
}

bool TokenBuckets::Take(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Forget(now);
  Bucket& bucket = Filled(address, now);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

int TokenBuckets::SecondsToWait(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const Bucket& bucket = Filled(address, now);
  if (bucket.tokens >= 1 || per_minute_ <= 0) return 1;
  return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) * 60 / per_minute_)));
}

}  // namespace vq::board
