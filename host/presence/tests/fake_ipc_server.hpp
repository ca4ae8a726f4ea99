#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "unique_fd.hpp"

namespace velto::presence::testing {

// Frame bytes spelled out independently of the code under test: u32 LE opcode, u32 LE length, payload.
std::string ipc_frame_bytes(std::uint32_t opcode, std::uint32_t length, std::string_view payload);
std::string ipc_frame_bytes(std::uint32_t opcode, std::string_view payload);

// What a fake Discord client does once it has read the first frame.
enum class AfterFirstFrame {
  reply_then_read_until_client_closes,
  // Stops receiving before replying, so any later write of the client fails at once (EPIPE).
  reply_then_hang_up,
};

// A stand-in Discord client on a listening Unix socket: answers the first frame with scripted bytes and
// records everything the client sends. Every wait is bounded, so a fault fails a test instead of hanging it.
class FakeIpcServer {
 public:
  struct Session {
    bool accepted = false;
    bool client_closed = false;  // the client closed its end (rather than a wait timing out)
    std::string received;
  };

  FakeIpcServer(const std::filesystem::path& socket_path, std::string reply,
                AfterFirstFrame after = AfterFirstFrame::reply_then_read_until_client_closes);
  FakeIpcServer(const FakeIpcServer&) = delete;
  FakeIpcServer& operator=(const FakeIpcServer&) = delete;
  FakeIpcServer(FakeIpcServer&&) = delete;
  FakeIpcServer& operator=(FakeIpcServer&&) = delete;
  ~FakeIpcServer();

  // Stops waiting for a connection not yet made and returns the session once it is over.
  Session end();

 private:
  void serve();
  void run_session(int connection);
  void wake_up() const noexcept;

  UniqueFd listener_;
  UniqueFd stop_;
  std::string reply_;
  AfterFirstFrame after_;
  Session session_;
  std::jthread thread_;  // last, so it is joined before the descriptors close
};

// A socket file nobody listens on, as a crashed Discord client leaves behind.
void make_stale_socket(const std::filesystem::path& socket_path);

}  // namespace velto::presence::testing
