/*
 * Builds and reads bus topic names: a fixed prefix followed by the user's decimal id, or by the
 * guild id as it stands. user_of accepts only a user topic whose whole remainder parses as a
 * number. is_guild requires at least one character after the guild prefix.
 */
#include "cluster/topics.hpp"

#include <charconv>

namespace velto::relay::topic {
namespace {

constexpr std::string_view user_prefix = "velto:user:";
constexpr std::string_view guild_prefix = "velto:guild:";

}  // namespace

std::string user(UserId user) { return std::string(user_prefix) + std::to_string(raw(user)); }

std::string guild(const GuildId& guild) { return std::string(guild_prefix) + guild; }

std::optional<UserId> user_of(std::string_view topic) {
  if (!topic.starts_with(user_prefix)) return std::nullopt;
  topic.remove_prefix(user_prefix.size());
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(topic.data(), topic.data() + topic.size(), id);
  // A bare prefix or trailing characters after the number give none.
  if (error != std::errc{} || end != topic.data() + topic.size()) return std::nullopt;
  return UserId{id};
}

bool is_guild(std::string_view topic) {
  return topic.starts_with(guild_prefix) && topic.size() > guild_prefix.size();
}

}  // namespace velto::relay::topic
