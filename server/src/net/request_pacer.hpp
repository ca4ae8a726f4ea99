#pragma once
#include <cstddef>

#include "core/token_bucket.hpp"
#include "domain/limits.hpp"

namespace velto::relay {

// When a connection's next request is read. Each request takes a token of a steady rate with a
// burst, and each reply to it one more for every Limits::reply_bytes_per_request bytes it holds, so a
// connection that keeps asking for large replies is read slower while small ones cost nothing more.
class RequestPacer {
 public:
  using Clock = TokenBucket::Clock;

  RequestPacer(const Limits& limits, Clock::time_point now);

  // A request was read: how long to wait before reading the next (zero: at once).
  [[nodiscard]] Clock::duration read(Clock::time_point now);
  // A reply to one of its requests is being sent. True the first time replies put the connection
  // behind its rate, so that it is told once.
  [[nodiscard]] bool replied(std::size_t bytes, Clock::time_point now);

 private:
  TokenBucket bucket_;
  std::size_t reply_bytes_per_request_;
  bool fell_behind_ = false;
};

}  // namespace velto::relay
