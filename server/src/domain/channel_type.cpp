/*
 * Maps channel types to and from their text forms; a name other than those two yields no value.
 */
#include "domain/channel_type.hpp"

namespace velto::relay {

std::string_view channel_type_name(ChannelType type) { return type == ChannelType::voice ? "voice" : "text"; }

std::optional<ChannelType> channel_type_from_name(std::string_view name) {
  if (name == "voice") return ChannelType::voice;
  if (name == "text") return ChannelType::text;
  return std::nullopt;
}

}  // namespace velto::relay
