#pragma once
#include <optional>
#include <string_view>

namespace velto::relay {

enum class ChannelType { text, voice };

// The text form of a channel type, as stored and as sent.
std::string_view channel_type_name(ChannelType type);
std::optional<ChannelType> channel_type_from_name(std::string_view name);

}  // namespace velto::relay
