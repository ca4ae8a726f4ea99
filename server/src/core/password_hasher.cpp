/*
 * Wraps libsodium's Argon2id string API. The constructor initialises libsodium and keeps the cost.
 * hash yields a string recording its own parameters, and verify checks a password against such a
 * string without needing that cost.
 */
#include "core/password_hasher.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace velto::relay {

PasswordHasher::Cost PasswordHasher::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::PasswordHasher(Cost cost) : cost_(cost) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string PasswordHasher::hash(std::string_view password) const {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  // Any nonzero result is reported as running out of memory.
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), cost_.operations,
                            cost_.memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  // The zero-filled buffer holds a NUL-terminated string, so the copy stops at its end.
  return out.data();
}

bool PasswordHasher::verify(std::string_view hash, std::string_view password) {
  // libsodium wants a terminated string; a stored hash never holds a NUL.
  const std::string terminated(hash);
  // Zero means the password matches the hash.
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace velto::relay
