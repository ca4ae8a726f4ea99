/*
 * Makes session tokens from 32 random bytes encoded as unpadded base64url. Each token is hashed
 * with libsodium's unkeyed generic hash, and the same function rehashes any token text a client
 * presents, so the two can be compared.
 */
#include "handlers/session_token.hpp"

#include <sodium.h>

#include <array>

namespace velto::relay {

namespace {
constexpr std::size_t token_bytes = 32;
static_assert(SessionHash{}.size() == crypto_generichash_BYTES);
}  // namespace

SessionToken new_session_token() {
  std::array<unsigned char, token_bytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The macro includes room for a terminating NUL, so the 43 characters plus NUL fill 44 bytes,
  // and constructing the string from data() stops at that NUL.
  std::array<char, sodium_base64_ENCODED_LEN(token_bytes, variant)> text{};
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  SessionToken token{text.data(), {}};
  token.hash = hash_session_token(token.text);
  return token;
}

SessionHash hash_session_token(std::string_view text) {
  SessionHash hash{};
  // The hash has no key, so the same text always yields the same hash, which is what lets a
  // presented token be matched to the stored one.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  return hash;
}

}  // namespace velto::relay
