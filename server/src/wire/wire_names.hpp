#pragma once
#include <optional>
#include <string_view>

#include "domain/records.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// The text forms of ranks and channel types, as stored and as sent.
std::string_view rank_name(Rank rank);
std::optional<Rank> rank_from_name(std::string_view name);
std::string_view channel_type_name(ChannelType type);
std::optional<ChannelType> channel_type_from_name(std::string_view name);

}  // namespace velto::relay
