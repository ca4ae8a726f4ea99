#pragma once
#include <optional>
#include <string_view>

namespace velto::relay {

// A member's standing in a guild, which decides what they may change.
enum class Rank { owner, admin, moderator, member };

// The text form of a rank, as stored and as sent.
std::string_view rank_name(Rank rank);
std::optional<Rank> rank_from_name(std::string_view name);

}  // namespace velto::relay
