#pragma once
#include <span>
#include <string>
#include <vector>

#include "unique_fd.hpp"

namespace velto::presence {

// Where a Discord client on Linux puts its sockets: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (those set and
// non-empty), then /tmp.
std::vector<std::string> ipc_search_directories();

// Connects to the first socket discord-ipc-0 .. discord-ipc-9 that accepts, trying each index in every
// directory before the next index. Returns an empty descriptor when none accepts.
UniqueFd open_ipc_socket(std::span<const std::string> directories);

}  // namespace velto::presence
