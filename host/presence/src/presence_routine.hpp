#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "ipc_client.hpp"

namespace velto::presence {

// Everything the presence thread does before it idles: create the client, connect through `directories`,
// announce the activity for `pid`. Writes at most one failure line to `errors`. Returns the client that
// holds the connection, or nothing when there is no connection to hold.
std::optional<IpcClient> announce_presence(std::string_view application_id,
                                           std::span<const std::string> directories, std::int64_t pid,
                                           std::ostream& errors);

}  // namespace velto::presence
