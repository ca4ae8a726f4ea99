#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/ids.hpp"

namespace velto::relay {

// Who a frame goes to. Handlers name users; the hub finds their open connections.
struct ToCaller {};  // the connection the request came on
struct ToUsers {
  std::vector<UserId> users;           // every signed-in connection of each
  std::optional<ConnectionId> except;  // ...but this one
};
using Audience = std::variant<ToCaller, ToUsers>;

struct Envelope {
  Audience to;
  std::string text;
};

// What one request leads to, in the order it is to be sent.
using Outbox = std::vector<Envelope>;

inline Envelope reply(std::string text) { return {ToCaller{}, std::move(text)}; }
inline Envelope to_users(std::vector<UserId> users, std::string text) {
  return {ToUsers{std::move(users), std::nullopt}, std::move(text)};
}

}  // namespace velto::relay
