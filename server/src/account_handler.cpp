/*
 * Checks and completes account requests in two steps around a password hash made elsewhere.
 * registration_refusal vets the fields and whether the name is free, and complete_registration
 * then stores the account and builds the reply. login_reply turns a sign-in result into its single
 * reply.
 */
#include "account_handler.hpp"

#include "error_texts.hpp"
#include "input_rules.hpp"
#include "relay_messages.hpp"

namespace velto::relay {

std::optional<std::string_view> registration_refusal(Store& store, const Register& request) {
  if (!valid_username(request.username)) return error_text::invalid_username;
  if (!valid_password(request.password)) return error_text::invalid_password;
  if (!valid_key_field(request.public_key) || !valid_key_field(request.encrypted_private_key) ||
      !valid_key_field(request.key_nonce)) {
    return error_text::invalid_keys;
  }
  // This check comes before the costly hash, but the name can still be taken while the hash runs,
  // which complete_registration catches.
  if (store.user_by_name(request.username)) return error_text::username_taken;
  return std::nullopt;
}

RegistrationOutcome complete_registration(Store& store, const Register& request, std::string password_hash) {
  const auto created = store.create_user({.username = request.username,
                                          .password_hash = std::move(password_hash),
                                          .public_key = request.public_key,
                                          .encrypted_private_key = request.encrypted_private_key,
                                          .key_nonce = request.key_nonce});
  // Any failure to create the account is reported as the name being taken, with created false.
  if (!created) return {false, {reply(relay_message::error(error_text::username_taken))}};
  return {true, {reply(relay_message::register_success())}};
}

Outbox login_reply(const UserRecord* signed_in) {
  // Null stands for both an unknown name and a wrong password, so both get the same error text.
  if (signed_in == nullptr) return {reply(relay_message::error(error_text::wrong_credentials))};
  return {reply(relay_message::login_success(*signed_in))};
}

}  // namespace velto::relay
