#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "outbox.hpp"
#include "records.hpp"
#include "request.hpp"
#include "store.hpp"

namespace velto::relay {

// Accounts. The password hashing between the two halves of each request runs off the relay's
// thread, so these are steps rather than one handler.

// Before hashing: none when the registration may go ahead, otherwise the "ERROR" text.
std::optional<std::string_view> registration_refusal(Store& store, const Register& request);
// After hashing: stores the account (the name may have been taken meanwhile).
struct RegistrationOutcome {
  bool created = false;
  Outbox out;
};
RegistrationOutcome complete_registration(Store& store, const Register& request, std::string password_hash);

// The one reply to a sign-in; a wrong password and an unknown user read the same.
Outbox login_reply(const UserRecord* signed_in);

}  // namespace velto::relay
