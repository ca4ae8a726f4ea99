/*
 * Decides whether a guild member's rank permits an action. refusal_for turns the store's rank
 * lookup into either no objection or the error text to send back, checking membership before rank.
 */
#include "handlers/guild_access.hpp"

#include "wire/error_texts.hpp"

namespace velto::relay {

bool rank_allows(Rank rank, GuildAction action) {
  switch (action) {
    case GuildAction::take_part:
      return true;
    case GuildAction::manage:
      return rank == Rank::owner || rank == Rank::admin;
    case GuildAction::assign_roles:
      return rank == Rank::owner || rank == Rank::admin || rank == Rank::moderator;
  }
  return false;
}

std::optional<std::string_view> refusal_for(Store& store, const GuildId& guild, UserId user,
                                            GuildAction action) {
  const auto rank = store.rank_of(guild, user);
  // No rank means the guild is missing or the user is outside it, and both get the same "not
  // found".
  if (!rank) return error_text::guild_not_found;
  if (!rank_allows(*rank, action)) return error_text::permission_denied;
  return std::nullopt;
}

}  // namespace velto::relay
