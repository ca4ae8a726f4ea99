#pragma once
#include <chrono>

namespace velto::relay {

// Allows `rate` events per second with bursts of up to `burst`.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket(double rate, double burst, Clock::time_point now)
      : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}

  // Takes a token if one is there.
  bool try_take(Clock::time_point now);
  // Takes the next token, owing it if need be: returns how long to wait until it is due (zero: now).
  Clock::duration take(Clock::time_point now);
  // Takes `tokens` more, owing them if need be: the next take() waits for them too.
  void owe(double tokens, Clock::time_point now);
  // Whether more is owed than the bucket holds.
  [[nodiscard]] bool owing(Clock::time_point now) const;
  // Returns a token taken earlier, never past the burst.
  void give_back(Clock::time_point now);
  [[nodiscard]] bool full(Clock::time_point now) const;

 private:
  [[nodiscard]] double tokens_at(Clock::time_point now) const;

  double rate_;
  double burst_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace velto::relay
