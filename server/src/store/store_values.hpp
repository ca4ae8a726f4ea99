#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "domain/channel_type.hpp"
#include "domain/ids.hpp"
#include "domain/rank.hpp"
#include "store/store_error.hpp"

namespace velto::relay {

// Values as the stores' SQL takes and gives them.

// A history page's bound. Without one every id is below it, so both pages walk the same index range
// from its top.
inline std::int64_t upper_bound(const std::optional<MessageId>& before) {
  return before ? raw(*before) : std::numeric_limits<std::int64_t>::max();
}

inline std::int64_t as_limit(std::size_t limit) {
  return static_cast<std::int64_t>(std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max()));
}

inline std::size_t as_count(std::int64_t count) {
  return static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
}

inline Rank stored_rank(std::string_view name) {
  const auto rank = rank_from_name(name);
  if (!rank) throw StoreError("unknown rank in the guild_members table");
  return *rank;
}

inline ChannelType stored_channel_type(std::string_view name) {
  const auto type = channel_type_from_name(name);
  if (!type) throw StoreError("unknown channel type in the channels table");
  return *type;
}

}  // namespace velto::relay
