/*
 * Implements the fake server. The constructor binds and listens on the given path, then starts a
 * jthread running serve(), which waits for one connection or a stop signal on an eventfd.
 * run_session then reads one frame, sends the scripted reply, and may read on until the client
 * goes away. end() signals the eventfd, joins the thread and returns session_, which only the
 * server thread writes before the join. Every wait is capped at wait_limit_ms through poll and
 * socket timeouts.
 */
#include "fake_ipc_server.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace velto::presence::testing {
namespace {

// Five seconds: the poll timeout for a connection and, in whole seconds, the receive and send
// timeouts on the accepted socket.
constexpr int wait_limit_ms = 5000;
// As a count for receive(): keep reading until the client closes or goes quiet.
constexpr std::size_t everything = std::numeric_limits<std::size_t>::max();

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Throws on failure instead of returning empty, so a broken setup fails the test from the
// constructor.
UniqueFd bound_socket(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // The path must fit in sun_path together with its NUL, or it would be cut short.
  if (path.size() >= sizeof(address.sun_path)) {
    throw std::length_error("socket path too long");
  }
  std::memcpy(&address.sun_path[0], path.c_str(), path.size() + 1);
  UniqueFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (!socket.valid()) {
    throw_errno("socket");
  }
  // bind creates the socket file. A bound socket that never listens refuses connections, which
  // make_stale_socket relies on.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    throw_errno("bind");
  }
  return socket;
}

void append_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xffU));
  }
}

// Appends exactly `count` bytes to `out`; false when the client closed or went quiet first.
bool receive(int connection, std::size_t count, std::string& out, bool& client_closed) {
  std::array<char, 4096> buffer{};
  // At most 4096 bytes per recv; when count is everything, the loop ends only on close, reset or
  // timeout.
  while (count > 0) {
    const ssize_t got = ::recv(connection, buffer.data(), std::min(count, buffer.size()), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      // A client that closes with our bytes unread resets the connection instead of ending it.
      client_closed = got == 0 || errno == ECONNRESET;
      return false;
    }
    out.append(buffer.data(), static_cast<std::size_t>(got));
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Reads bytes 4 to 7 of the received header as a little-endian length, which sizes the payload
// read in run_session; 29 00 00 00 gives 41.
std::uint32_t length_field(std::string_view frame_start) {
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>(frame_start[4 + i])) << (8 * i);
  }
  return length;
}

}  // namespace

// The length may disagree with payload.size(), so a test can send a frame that claims more bytes
// than it carries.
std::string ipc_frame_bytes(std::uint32_t opcode, std::uint32_t length, std::string_view payload) {
  std::string frame;
  append_u32_le(frame, opcode);
  append_u32_le(frame, length);
  frame.append(payload);
  return frame;
}

std::string ipc_frame_bytes(std::uint32_t opcode, std::string_view payload) {
  return ipc_frame_bytes(opcode, static_cast<std::uint32_t>(payload.size()), payload);
}

FakeIpcServer::FakeIpcServer(const std::filesystem::path& socket_path, std::string reply,
                             AfterFirstFrame after)
    : listener_(bound_socket(socket_path)),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      reply_(std::move(reply)),
      after_(after) {
  if (!stop_.valid()) {
    throw_errno("eventfd");
  }
  // Connections made before serve() polls wait in this backlog of 4.
  if (::listen(listener_.get(), 4) != 0) {
    throw_errno("listen");
  }
  // Started last, after every member that serve() uses is set up.
  thread_ = std::jthread([this] { serve(); });
}

// Only signals here. The jthread, declared last, is destroyed and joined before listener_ and
// stop_ close.
FakeIpcServer::~FakeIpcServer() { wake_up(); }

FakeIpcServer::Session FakeIpcServer::end() {
  // Signalling first makes a server still polling with no connection return at once instead of
  // after the timeout.
  wake_up();
  thread_.join();
  return session_;
}

void FakeIpcServer::wake_up() const noexcept {
  // Writing 1 adds to the eventfd counter and makes it readable for poll. The result is ignored;
  // if the write fails, poll just runs to its timeout.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(stop_.get(), &one, sizeof(one));
}

void FakeIpcServer::serve() {
  std::array<pollfd, 2> waits{{{.fd = listener_.get(), .events = POLLIN, .revents = 0},
                               {.fd = stop_.get(), .events = POLLIN, .revents = 0}}};
  // A connection already queued wins over the stop request: end() may come after the client is done.
  if (::poll(waits.data(), waits.size(), wait_limit_ms) <= 0 || (waits[0].revents & POLLIN) == 0) {
    return;
  }
  // Exactly one connection is accepted; any others in the backlog are never served.
  const UniqueFd connection{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)};
  if (!connection.valid()) {
    return;
  }
  session_.accepted = true;
  // The timeouts bound every later recv and send on this connection, so a stuck client ends the
  // session after five seconds.
  const timeval limit{.tv_sec = wait_limit_ms / 1000, .tv_usec = 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  run_session(connection.get());
}

void FakeIpcServer::run_session(int connection) {
  std::string& received = session_.received;
  // First the eight header bytes, then exactly the declared payload length. received holds both,
  // so it equals the whole first frame when both reads succeed.
  if (!receive(connection, 8, received, session_.client_closed) ||
      !receive(connection, length_field(received), received, session_.client_closed)) {
    return;
  }
  // Stop reading before the reply goes out, so the client's later writes fail as the hang-up mode
  // promises.
  if (after_ == AfterFirstFrame::reply_then_hang_up) {
    ::shutdown(connection, SHUT_RD);
  }
  ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
  if (after_ == AfterFirstFrame::reply_then_hang_up) {
    return;
  }
  // Anything the client sends after the reply, such as the activity frame, is appended until it
  // closes or times out.
  receive(connection, everything, received, session_.client_closed);
}

// The temporary UniqueFd closes the socket at once, leaving a socket file that refuses
// connections.
void make_stale_socket(const std::filesystem::path& socket_path) { bound_socket(socket_path); }

}  // namespace velto::presence::testing
