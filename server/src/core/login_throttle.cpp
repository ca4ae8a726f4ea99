/*
 * Keeps one token bucket per remote address, created on its first try, and forgets refilled
 * buckets once too many are held.
 */
#include "core/login_throttle.hpp"

namespace velto::relay {
namespace {
// Addresses whose bucket has refilled are forgotten once this many are held.
constexpr std::size_t prune_above = 10'000;
}  // namespace

bool LoginThrottle::try_reserve(const std::string& address, TokenBucket::Clock::time_point now) {
  if (buckets_.size() > prune_above) {
    // A full bucket holds no recent failure, so forgetting it loses nothing.
    std::erase_if(buckets_, [now](const auto& entry) { return entry.second.full(now); });
  }
  // The refill period becomes a rate: 60 seconds gives 1/60, about 0.0167 tokens per second.
  // try_emplace reuses an existing bucket and ignores these arguments.
  const double per_second = 1.0 / std::chrono::duration<double>(refill_).count();
  return buckets_.try_emplace(address, per_second, failures_, now).first->second.try_take(now);
}

void LoginThrottle::give_back(const std::string& address, TokenBucket::Clock::time_point now) {
  // An address that is unknown, for example one already pruned, is ignored.
  if (const auto bucket = buckets_.find(address); bucket != buckets_.end()) bucket->second.give_back(now);
}

}  // namespace velto::relay
