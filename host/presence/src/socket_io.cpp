/*
 * Moves an exact number of bytes over a blocking socket or throws. send_all and recv_exact each
 * loop over partial transfers and resume after EINTR, so callers never see a short count.
 */
#include "socket_io.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace velto::presence {

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE, which is thrown below, instead of a SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "Couldn't write to the Discord IPC socket");
    }
    // send may accept fewer bytes than offered; only the unsent tail is retried.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string recv_exact(int fd, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t received = ::recv(fd, bytes.data() + filled, count - filled, 0);
    if (received < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "Couldn't read from the Discord IPC socket");
    }
    // A zero return means the peer shut down in order, so the bytes still missing will never
    // arrive.
    if (received == 0) {
      throw std::runtime_error("The Discord IPC socket closed in the middle of a frame");
    }
    filled += static_cast<std::size_t>(received);
  }
  return bytes;
}

}  // namespace velto::presence
