#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "domain/ids.hpp"

// The bus's topics: one per user and one per guild for frames, and one for presence changes.
namespace velto::relay::topic {

inline constexpr std::string_view presence = "velto:presence";

std::string user(UserId user);
std::string guild(const GuildId& guild);
// The user whose topic it is, if it is a user's.
std::optional<UserId> user_of(std::string_view topic);
bool is_guild(std::string_view topic);

}  // namespace velto::relay::topic
