#include "net/request_pacer.hpp"

namespace velto::relay {

RequestPacer::RequestPacer(const Limits& limits, Clock::time_point now)
    : bucket_(limits.requests_per_second, limits.request_burst, now),
      reply_bytes_per_request_(limits.reply_bytes_per_request) {}

RequestPacer::Clock::duration RequestPacer::read(Clock::time_point now) { return bucket_.take(now); }

void RequestPacer::replied(std::size_t bytes, Clock::time_point now) {
  const std::size_t extra = bytes / reply_bytes_per_request_;
  if (extra > 0) bucket_.owe(static_cast<double>(extra), now);
}

}  // namespace velto::relay
