#include "core/login_throttle.hpp"

namespace velto::relay {
namespace {
// Addresses whose bucket has refilled are forgotten once this many are held.
constexpr std::size_t prune_above = 10'000;
}  // namespace

bool LoginThrottle::allows(const std::string& address, TokenBucket::Clock::time_point now) const {
  const auto bucket = buckets_.find(address);
  return bucket == buckets_.end() || bucket->second.has_token(now);
}

void LoginThrottle::record_failure(const std::string& address, TokenBucket::Clock::time_point now) {
  if (buckets_.size() > prune_above) {
    std::erase_if(buckets_, [now](const auto& entry) { return entry.second.full(now); });
  }
  const double per_second = 1.0 / std::chrono::duration<double>(refill_).count();
  buckets_.try_emplace(address, per_second, failures_, now).first->second.try_take(now);
}

}  // namespace velto::relay
