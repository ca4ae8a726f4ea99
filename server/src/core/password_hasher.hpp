#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::relay {

// Argon2id password hashes in libsodium's self-describing string form. Slow on purpose: call it
// away from the threads that serve connections.
class PasswordHasher {
 public:
  struct Cost {
    unsigned long long operations;
    std::size_t memory_bytes;
  };
  static Cost interactive();  // libsodium's interactive limits: the relay's floor

  explicit PasswordHasher(Cost cost);

  [[nodiscard]] std::string hash(std::string_view password) const;
  [[nodiscard]] static bool verify(std::string_view hash, std::string_view password);

 private:
  Cost cost_;
};

}  // namespace velto::relay
