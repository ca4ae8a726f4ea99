/*
 * Paces one connection's reads with a token bucket, charging large replies as extra requests.
 */
#include "net/request_pacer.hpp"

#include <utility>

namespace velto::relay {

RequestPacer::RequestPacer(const Limits& limits, Clock::time_point now)
    : bucket_(limits.requests_per_second, limits.request_burst, now),
      reply_bytes_per_request_(limits.reply_bytes_per_request) {}

RequestPacer::Clock::duration RequestPacer::read(Clock::time_point now) { return bucket_.take(now); }

bool RequestPacer::replied(std::size_t bytes, Clock::time_point now) {
  // Integer division rounds down: at 4096 bytes per request, a 10000-byte reply owes 2 tokens and
  // a 4000-byte one owes none.
  const std::size_t extra = bytes / reply_bytes_per_request_;
  if (extra == 0) return false;
  bucket_.owe(static_cast<double>(extra), now);
  return bucket_.owing(now) && !std::exchange(fell_behind_, true);
}

}  // namespace velto::relay
