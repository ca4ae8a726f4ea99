/*
 * Answers the pre-sign-in request for an account's key-derivation params. A real account gets its
 * stored params. An unknown name gets decoy params, built from a keyed hash of the name so they
 * are the same each time.
 */
#include "handlers/account_params.hpp"

#include <sodium.h>

#include <array>

#include "handlers/input_rules.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

constexpr std::int64_t default_kdf_ops = 3;
constexpr std::int64_t default_kdf_mem = std::int64_t{256} * 1024 * 1024;
// The salt is taken from the start of the BLAKE2b digest, so the digest must be at least
// kdf_salt_bytes long.
static_assert(kdf_salt_bytes <= crypto_generichash_BYTES);

}  // namespace

Outbox account_params(Store& store, const GetAccountParams& request, const RelaySecret& secret) {
  const auto user = store.user_by_name(request.username);
  // A real account that has no params (version 1) answers with none; only unknown names get a
  // decoy.
  const std::optional<KdfParams> kdf = user ? user->kdf : decoy_params(secret, request.username);
  return {reply(relay_message::account_params(request.username, kdf))};
}

KdfParams decoy_params(const RelaySecret& secret, std::string_view username) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(username.data()),
                     username.size(), secret.data(), secret.size());
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  // libsodium's length macro includes room for the terminating NUL, so salt.data() can be handed
  // on as a C string.
  std::array<char, sodium_base64_ENCODED_LEN(kdf_salt_bytes, variant)> salt{};
  sodium_bin2base64(salt.data(), salt.size(), digest.data(), kdf_salt_bytes, variant);
  return {salt.data(), default_kdf_ops, default_kdf_mem};
}

}  // namespace velto::relay
