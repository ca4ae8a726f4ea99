#pragma once
#include <chrono>
#include <cstdint>

namespace velto::relay {

// When a quiet connection is pinged, and when it is given up: a client that has said nothing for
// half the idle timeout is pinged, and one that then says nothing, not even the answer, for another
// half is gone.
class KeepAlive {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action : std::uint8_t { none, ping, give_up };

  KeepAlive(Clock::duration idle_timeout, Clock::time_point now)
      : interval_(idle_timeout / 2), next_(now + interval_) {}

  void heard() { heard_ = true; }
  [[nodiscard]] Clock::time_point next_check() const { return next_; }
  // What is due at `now`; nothing before next_check().
  Action check(Clock::time_point now);

 private:
  Clock::duration interval_;
  Clock::time_point next_;
  bool heard_ = false;
  bool pinged_ = false;
};

}  // namespace velto::relay
