#pragma once
#include <optional>
#include <string_view>

#include "domain/ids.hpp"
#include "domain/records.hpp"
#include "store/store.hpp"

namespace velto::relay {

enum class GuildAction {
  take_part,     // read and post messages, fetch the member list
  manage,        // create, change and delete channels, categories and roles
  assign_roles,  // give and take roles
};

bool rank_allows(Rank rank, GuildAction action);

// None when the user may do it; otherwise the "ERROR" text. Someone outside the guild learns
// nothing beyond "not found".
std::optional<std::string_view> refusal_for(Store& store, const GuildId& guild, UserId user,
                                            GuildAction action);

}  // namespace velto::relay
