#pragma once
#include <string>
#include <string_view>

namespace velto::relay {

// Lua scripts that keep the cluster's presence records in Redis, each run atomically, so that the
// sign-ins and sign-outs of two nodes never interleave:
//   velto:node:NODE        a node's heartbeat, which expires unless refreshed
//   velto:nodes            every node that registered and was not yet found dead
//   velto:node-users:NODE  the users a node holds: user id to name
//   velto:user-nodes:USER  the nodes that hold a user
//   velto:online           every user some node holds
// A user's first node makes them online and their last offline; each such change is published on
// velto:presence as "+ID" or "-ID" in the same step, so every node's mirror follows in order.
struct PresenceScripts {
  std::string arrive;     // NODE USER NAME -> 1 when the user came online
  std::string leave;      // NODE USER -> 1 when the user went offline
  std::string sync;       // NODE EXPIRY_MS [USER NAME]... -> {came online, went offline}, each ID NAME...
  std::string heartbeat;  // NODE EXPIRY_MS -> 1 when the node had been taken for dead
  std::string sweep;      // NODE -> {dead nodes, their users who went offline as ID NAME...}
  std::string retire;     // NODE -> its users who went offline, as ID NAME...
};

PresenceScripts presence_scripts();

inline constexpr std::string_view online_users_key = "velto:online";

}  // namespace velto::relay
