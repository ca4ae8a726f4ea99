#pragma once
#include <string>
#include <string_view>

#include "domain/records.hpp"

namespace velto::relay {

// A bearer token that signs a later connection in without the password. The client keeps the text;
// the relay keeps only its hash, so a copy of the database signs nobody in.
struct SessionToken {
  std::string text;  // base64url without padding of 32 random bytes: 43 characters
  SessionHash hash;
};

SessionToken new_session_token();
SessionHash hash_session_token(std::string_view text);

}  // namespace velto::relay
