/*
 * Runs account work in steps around password hashing. Registration and upgrade each have a check
 * that runs before hashing and a completion that stores the result after it. The completion
 * re-checks against the store, because another request may have changed it in between. Sign-in,
 * resuming a session and signing out go through session tokens, and the store only ever sees their
 * hashes.
 */
#include "handlers/account_handler.hpp"

#include <string>
#include <utility>

#include "handlers/input_rules.hpp"
#include "handlers/session_token.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

// What a registration of version 2 and an upgrade both hand over, each in its exact form.
bool valid_derived_keys(const std::string& auth_key, const KdfParams& kdf, const std::string& wrapped_key,
                        const std::string& key_nonce) {
  // Each field must be Base64 that decodes to its exact byte count, and the params must pass
  // valid_kdf_params. If any one field fails, the whole set is refused as invalid keys.
  return valid_base64_of(auth_key, auth_key_bytes) && valid_kdf_params(kdf) &&
         valid_base64_of(wrapped_key, wrapped_key_bytes) && valid_base64_of(key_nonce, key_nonce_bytes);
}

}  // namespace

// The checks run from cheapest to dearest, so the store is only asked about names that are well
// formed. The taken check is only a first answer: complete_registration can still find the name
// taken.
std::optional<std::string_view> registration_refusal(Store& store, const Register& request) {
  if (!valid_username(request.username)) return error_text::invalid_username;
  if (!valid_password(request.password)) return error_text::invalid_password;
  if (!valid_key_field(request.public_key) || !valid_key_field(request.encrypted_private_key) ||
      !valid_key_field(request.key_nonce)) {
    return error_text::invalid_keys;
  }
  if (store.username_taken(request.username)) return error_text::username_taken;
  return std::nullopt;
}

// Version 2 has no password to check, because the derived auth_key stands in for it. The public
// key must decode to exactly public_key_bytes, whereas version 1 only asks valid_key_field of it.
std::optional<std::string_view> registration_refusal(Store& store, const RegisterV2& request) {
  if (!valid_username(request.username)) return error_text::invalid_username;
  if (!valid_derived_keys(request.auth_key, request.kdf, request.encrypted_private_key, request.key_nonce) ||
      !valid_base64_of(request.public_key, public_key_bytes)) {
    return error_text::invalid_keys;
  }
  if (store.username_taken(request.username)) return error_text::username_taken;
  return std::nullopt;
}

// password_hash is left empty here, and the caller fills it in once hashing has finished.
NewUser new_account(const Register& request) {
  return {.username = request.username,
          .password_hash = {},
          .public_key = request.public_key,
          .encrypted_private_key = request.encrypted_private_key,
          .key_nonce = request.key_nonce};
}

NewUser new_account(const RegisterV2& request) {
  return {.username = request.username,
          .password_hash = {},
          .public_key = request.public_key,
          .encrypted_private_key = request.encrypted_private_key,
          .key_nonce = request.key_nonce,
          .kdf = request.kdf};
}

AccountOutcome complete_registration(Store& store, const NewUser& account) {
  // create_user returning false means another registration took the name while this one was
  // hashing. The reply uses the same text as the up-front check.
  if (!store.create_user(account)) return {false, {reply(relay_message::error(error_text::username_taken))}};
  return {true, {reply(relay_message::register_success())}};
}

std::optional<std::string_view> upgrade_refusal(const UpgradeAccount& request, const UserRecord& account) {
  if (!valid_derived_keys(request.auth_key, request.kdf, request.encrypted_private_key, request.key_nonce)) {
    return error_text::invalid_keys;
  }
  // The keys are checked first, so a malformed request is reported as invalid keys even when the
  // account is already on version 2.
  if (account.kdf) return error_text::account_already_upgraded;
  return std::nullopt;
}

AccountOutcome complete_upgrade(Store& store, UserId user, const UpgradeAccount& request,
                                std::string auth_key_hash) {
  const bool upgraded = store.upgrade_account(user, {.password_hash = std::move(auth_key_hash),
                                                     .kdf = request.kdf,
                                                     .encrypted_private_key = request.encrypted_private_key,
                                                     .key_nonce = request.key_nonce});
  // A false result means another upgrade landed while the password was being checked. It is
  // answered as if this account had been upgraded from the start.
  if (!upgraded) return {false, {reply(relay_message::error(error_text::account_already_upgraded))}};
  return {true, {reply(relay_message::account_upgraded())}};
}

Outbox login_refused() { return {reply(relay_message::error(error_text::wrong_credentials))}; }

Outbox login_accepted(Store& store, const UserRecord& user, const SessionToken& token, std::int64_t now,
                      std::chrono::seconds lifetime) {
  // Expired sessions are swept on every sign-in, before the new one is added. The cutoff is now
  // minus the lifetime: with now 10000 and a lifetime of 3600 seconds, it is 6400.
  store.delete_sessions_unused_since(now - lifetime.count());
  store.add_session(token.hash, user.id, now);
  return {reply(relay_message::login_success(user, token.text))};
}

std::optional<UserRef> session_user(Store& store, std::string_view token, std::int64_t now,
                                    std::chrono::seconds lifetime) {
  // The token is hashed before the lookup, so only its hash reaches the store. The same
  // now-minus-lifetime cutoff decides expiry, and now is passed so that the use is recorded.
  return store.use_session(hash_session_token(token), now, now - lifetime.count());
}

Outbox handle(const HandlerContext& context, const EndSession& request) {
  // The delete is keyed on both the hash and the caller's id, so presenting another user's token
  // removes nothing.
  context.store.delete_session(hash_session_token(request.session_token), context.caller.id);
  return {};
}

}  // namespace velto::relay
