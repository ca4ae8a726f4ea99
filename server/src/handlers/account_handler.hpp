#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/records.hpp"
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "handlers/session_token.hpp"
#include "store/store.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Accounts. The password hashing between the two halves of each request runs off the relay's
// thread, so these are steps rather than one handler.

// What a registration or upgrade led to: whether the account was stored or changed, and the reply.
struct AccountOutcome {
  bool done = false;
  Outbox out;
};

// Before hashing: none when the registration may go ahead, otherwise the "ERROR" text.
std::optional<std::string_view> registration_refusal(Store& store, const Register& request);
std::optional<std::string_view> registration_refusal(Store& store, const RegisterV2& request);
// The account asked for, all but its hash (of the password, or of the derived key's text).
NewUser new_account(const Register& request);
NewUser new_account(const RegisterV2& request);
// After hashing: stores the account (the name may have been taken meanwhile).
AccountOutcome complete_registration(Store& store, const NewUser& account);

// Before checking the password: none when the signed-in account may move to version 2.
std::optional<std::string_view> upgrade_refusal(const UpgradeAccount& request, const UserRecord& account);
// After the password matched: the account moves to version 2, unless another upgrade came first.
AccountOutcome complete_upgrade(Store& store, UserId user, const UpgradeAccount& request,
                                std::string auth_key_hash);

// The reply to a refused sign-in; a wrong password and an unknown user read the same.
Outbox login_refused();
// The reply to a sign-in that succeeded, with its fresh session token; the store keeps its hash and
// loses the tokens that have expired.
Outbox login_accepted(Store& store, const UserRecord& user, const SessionToken& token, std::int64_t now,
                      std::chrono::seconds lifetime);
// The user a session token presented on another connection signs in, if it is known and has not
// expired; using it keeps it alive for another lifetime.
std::optional<UserRef> session_user(Store& store, std::string_view token, std::int64_t now,
                                    std::chrono::seconds lifetime);
// Sign-out: the caller's token is forgotten; a token of anyone else is left alone. No reply, as
// the client is gone by the time one could arrive.
Outbox handle(const HandlerContext& context, const EndSession& request);

}  // namespace velto::relay
