#pragma once
#include <chrono>
#include <string>
#include <unordered_map>

#include "core/token_bucket.hpp"

namespace velto::relay {

// Caps failed sign-ins per remote address, so passwords cannot be guessed at speed. Every try
// takes its token before the password is checked, so tries running side by side count too; one
// that succeeds gives it back.
class LoginThrottle {
 public:
  LoginThrottle(double failures, std::chrono::seconds refill) : failures_(failures), refill_(refill) {}

  // False when the address has no try left.
  [[nodiscard]] bool try_reserve(const std::string& address, TokenBucket::Clock::time_point now);
  void give_back(const std::string& address, TokenBucket::Clock::time_point now);

 private:
  double failures_;
  std::chrono::seconds refill_;
  std::unordered_map<std::string, TokenBucket> buckets_;
};

}  // namespace velto::relay
