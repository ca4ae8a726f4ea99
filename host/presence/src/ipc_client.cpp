/*
 * The constructor checks the application id and does no I/O. connect opens a socket from the given
 * directories, sends a handshake frame and reads one reply frame. It keeps the socket only after
 * the reply is read. set_activity then writes one command frame on that socket and reads nothing
 * back. Every failure surfaces as an exception.
 */
#include "ipc_client.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ipc_endpoint.hpp"
#include "ipc_frame.hpp"
#include "presence_payloads.hpp"
#include "socket_io.hpp"
#include "uuid_v4.hpp"

namespace velto::presence {
namespace {

constexpr std::size_t application_id_digits = 19;
// The reply's content is never used, so a peer gains nothing by sending more than this.
constexpr std::uint32_t max_handshake_reply_length = 64 * 1024;

bool is_application_id(std::string_view id) {
  return id.size() == application_id_digits &&
         std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the header's length against the cap before reading the body, and requires only that the
// body parse as JSON; its content is discarded.
void read_handshake_reply(int fd) {
  const std::string header_bytes = recv_exact(fd, frame_header_size);
  const FrameHeader header =
      decode_frame_header(std::span<const char, frame_header_size>(header_bytes.data(), frame_header_size));
  if (header.length > max_handshake_reply_length) {
    throw std::runtime_error("The handshake reply's length " + std::to_string(header.length) +
                             " exceeds the limit of " + std::to_string(max_handshake_reply_length) +
                             " bytes");
  }
  if (!nlohmann::json::accept(recv_exact(fd, header.length))) {
    throw std::runtime_error("The handshake reply is not UTF-8 JSON");
  }
}

}  // namespace

IpcClient::IpcClient(std::string_view application_id) : application_id_(application_id) {
  if (!is_application_id(application_id)) {
    throw std::invalid_argument("The application id must be 19 decimal digits");
  }
}

void IpcClient::connect(std::span<const std::string> directories) {
  UniqueFd socket = open_ipc_socket(directories);
  if (!socket.valid()) {
    throw std::runtime_error("Couldn't connect to the Discord IPC socket");
  }
  send_all(socket.get(), encode_frame(Opcode::handshake, handshake_payload(application_id_)));
  read_handshake_reply(socket.get());
  // If anything earlier throws, the socket stays local and is dropped with the stack, so socket_
  // never holds a half-connected socket.
  socket_ = std::move(socket);
}

void IpcClient::set_activity(std::int64_t pid) {
  send_all(socket_.get(), encode_frame(Opcode::command, activity_payload(pid, random_uuid_v4())));
}

}  // namespace velto::presence
