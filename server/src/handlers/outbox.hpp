#pragma once
#include <optional>
#include <string>
#include <utility>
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
  Envelope(Audience audience, std::string frame, std::optional<GuildId> of_guild = std::nullopt)
      : to(std::move(audience)), text(std::move(frame)), guild(std::move(of_guild)) {}

  Audience to;
  std::string text;
  // A fan-out to members of this guild, which a cluster sends to the guild once rather than to
  // each member.
  std::optional<GuildId> guild;
  // The audience's membership of this guild has just changed: joined, left, or the guild created.
  std::optional<GuildId> membership_changed;
};

// What one request leads to, in the order it is to be sent.
using Outbox = std::vector<Envelope>;

inline Envelope reply(std::string text) { return {ToCaller{}, std::move(text)}; }
inline Envelope to_users(std::vector<UserId> users, std::string text) {
  return {ToUsers{std::move(users), std::nullopt}, std::move(text)};
}
inline Envelope to_guild(const GuildId& guild, std::vector<UserId> members, std::string text,
                         std::optional<ConnectionId> except = std::nullopt) {
  return {ToUsers{std::move(members), except}, std::move(text), guild};
}
inline Envelope changing_membership(Envelope envelope, const GuildId& guild) {
  envelope.membership_changed = guild;
  return envelope;
}

}  // namespace velto::relay
