/*
 * Separates the two kinds of time the relay reads: whole wall-clock seconds since the Unix epoch
 * and a monotonic steady point. The base can be neither copied nor moved, so it is held by
 * reference or pointer. SystemClock answers both from the standard clocks.
 */
#pragma once
#include <chrono>
#include <cstdint>

namespace velto::relay {

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  Clock(Clock&&) = delete;
  Clock& operator=(Clock&&) = delete;
  virtual ~Clock() = default;

  [[nodiscard]] virtual std::int64_t unix_seconds() const = 0;                     // message timestamps
  [[nodiscard]] virtual std::chrono::steady_clock::time_point steady() const = 0;  // rate limits
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::int64_t unix_seconds() const override {
    // duration_cast truncates to whole seconds.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  [[nodiscard]] std::chrono::steady_clock::time_point steady() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace velto::relay
