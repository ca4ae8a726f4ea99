#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/ids.hpp"

namespace velto::relay {

// A frame on its way through the bus, as every node reads it.
struct RoutedFrame {
  struct Except {
    std::string node;  // node ids hold no spaces or line breaks
    ConnectionId connection{};
    bool operator==(const Except&) const = default;
  };

  std::vector<UserId> users;  // on a guild's topic, whom it is for; on a user's topic the topic says
  std::optional<Except> except;
  std::optional<GuildId> membership_changed;  // the audience's membership of this guild
  std::string text;                           // empty: it brings only the membership change

  bool operator==(const RoutedFrame&) const = default;
};

// Three header lines (users; the node and connection left out; the guild), then the frame itself.
std::string encode(const RoutedFrame& frame);
std::optional<RoutedFrame> decode_routed_frame(std::string_view payload);

}  // namespace velto::relay
