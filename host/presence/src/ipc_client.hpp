#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "unique_fd.hpp"

namespace velto::presence {

// A client of a local Discord client's IPC socket. Every failure is thrown as an exception whose text
// says what went wrong.
class IpcClient {
 public:
  // Holds the application id only; no I/O. Refuses an id that is not 19 decimal digits.
  explicit IpcClient(std::string_view application_id);

  // Opens the first socket that accepts and completes the handshake. On failure nothing stays open.
  void connect(std::span<const std::string> directories);

  // Sends one SET_ACTIVITY command with a fresh nonce; no reply is read.
  void set_activity(std::int64_t pid);

 private:
  std::string application_id_;
  UniqueFd socket_;
};

}  // namespace velto::presence
