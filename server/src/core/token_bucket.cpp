/*
 * Keeps a balance that refills when read: each call first adds the elapsed seconds times rate,
 * capped at burst, then moves last_ forward but never back. The balance may go negative, as a debt
 * that later calls must wait out.
 */
#include "core/token_bucket.hpp"

#include <algorithm>

namespace velto::relay {

double TokenBucket::tokens_at(Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - last_).count();
  // A now earlier than last_ adds nothing, so a stale time neither drains nor refills the balance.
  return std::min(burst_, tokens_ + std::max(0.0, elapsed) * rate_);
}

bool TokenBucket::try_take(Clock::time_point now) {
  const double tokens = tokens_at(now);
  last_ = std::max(last_, now);
  tokens_ = tokens;
  if (tokens < 1) return false;
  tokens_ -= 1;
  return true;
}

TokenBucket::Clock::duration TokenBucket::take(Clock::time_point now) {
  owe(1, now);
  if (tokens_ >= 0) return Clock::duration::zero();
  // A debt becomes a wait: with rate 2 and tokens at -1, the wait is 0.5 seconds.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(-tokens_ / rate_));
}

void TokenBucket::owe(double tokens, Clock::time_point now) {
  tokens_ = tokens_at(now) - tokens;
  last_ = std::max(last_, now);
}

void TokenBucket::give_back(Clock::time_point now) {
  tokens_ = std::min(burst_, tokens_at(now) + 1);
  last_ = std::max(last_, now);
}

bool TokenBucket::owing(Clock::time_point now) const { return tokens_at(now) < 0; }

bool TokenBucket::full(Clock::time_point now) const { return tokens_at(now) >= burst_; }

}  // namespace velto::relay
