#pragma once
#include <cstdint>
#include <string>

namespace velto::relay {

// Distinct types for each kind of row id, so a role id cannot be passed where a channel id is meant.
// They travel as JSON numbers.
enum class UserId : std::int64_t {};
enum class MessageId : std::int64_t {};
enum class ChannelId : std::int64_t {};
enum class CategoryId : std::int64_t {};
enum class RoleId : std::int64_t {};
enum class FriendRequestId : std::int64_t {};

// One open WebSocket, numbered by the relay for as long as it lives.
enum class ConnectionId : std::uint64_t {};

// Guild ids are text: their first 8 characters are the guild's invite code.
using GuildId = std::string;

template <class Id>
constexpr std::int64_t raw(Id id) {
  return static_cast<std::int64_t>(id);
}

}  // namespace velto::relay
