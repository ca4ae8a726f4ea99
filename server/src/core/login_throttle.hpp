#pragma once
#include <chrono>
#include <string>
#include <unordered_map>

#include "core/token_bucket.hpp"

namespace velto::relay {

// Caps failed sign-ins per remote address, so passwords cannot be guessed at speed.
class LoginThrottle {
 public:
  LoginThrottle(double failures, std::chrono::seconds refill) : failures_(failures), refill_(refill) {}

  [[nodiscard]] bool allows(const std::string& address, TokenBucket::Clock::time_point now) const;
  void record_failure(const std::string& address, TokenBucket::Clock::time_point now);

 private:
  double failures_;
  std::chrono::seconds refill_;
  std::unordered_map<std::string, TokenBucket> buckets_;
};

}  // namespace velto::relay
