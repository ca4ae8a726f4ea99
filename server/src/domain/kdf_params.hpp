#pragma once
#include <cstdint>
#include <string>

namespace velto::relay {

// How a client of an account of version 2 turns the password into its keys (Argon2id): the relay
// keeps these and hands them back before sign-in, and never sees the password or the keys made.
struct KdfParams {
  std::string salt;  // Base64 of 16 bytes, as the client sent it
  std::int64_t ops_limit = 0;
  std::int64_t mem_limit = 0;  // bytes
  bool operator==(const KdfParams&) const = default;
};

}  // namespace velto::relay
