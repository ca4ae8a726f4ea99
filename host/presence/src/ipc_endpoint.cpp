/*
 * Finds a Discord client's IPC socket on Linux. ipc_search_directories builds the candidate
 * directories from the environment, and open_ipc_socket walks socket indices 0 to 9 through
 * connect_unix_socket, trying every directory for each index. A candidate that is missing, too
 * long for a Unix address, or not listening is passed over silently, so the caller sees only a
 * descriptor or an empty UniqueFd.
 */
#include "ipc_endpoint.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velto::presence {
namespace {

constexpr int socket_index_count = 10;

UniqueFd connect_unix_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy below includes the terminating NUL, so a path as long as sun_path or longer gets an
  // empty descriptor instead of a truncated address.
  if (path.size() >= sizeof(address.sun_path)) {
    return {};
  }
  std::memcpy(&address.sun_path[0], path.c_str(), path.size() + 1);
  UniqueFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (!socket.valid() ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return {};
  }
  return socket;
}

}  // namespace

std::vector<std::string> ipc_search_directories() {
  std::vector<std::string> directories;
  // Earlier variables win ties at the same socket index in open_ipc_socket, so this order matters.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      directories.emplace_back(value);
    }
  }
  directories.emplace_back("/tmp");
  return directories;
}

UniqueFd open_ipc_socket(std::span<const std::string> directories) {
  // Index is the outer loop, so discord-ipc-1 in the last directory is chosen over discord-ipc-3
  // in the first.
  for (int index = 0; index < socket_index_count; ++index) {
    const std::string name = "discord-ipc-" + std::to_string(index);
    for (const std::string& directory : directories) {
      if (UniqueFd socket = connect_unix_socket((std::filesystem::path(directory) / name).string());
          socket.valid()) {
        return socket;
      }
    }
  }
  return {};
}

}  // namespace velto::presence
