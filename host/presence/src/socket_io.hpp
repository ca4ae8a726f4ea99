#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::presence {

// Blocking stream I/O that a hostile or vanished peer can only make fail, never kill the process:
// short transfers and EINTR are resumed, and a closed peer is an error rather than SIGPIPE.
void send_all(int fd, std::string_view bytes);
std::string recv_exact(int fd, std::size_t count);

}  // namespace velto::presence
