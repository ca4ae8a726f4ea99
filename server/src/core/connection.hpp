#pragma once
#include <cstdint>
#include <utility>

#include "wire/outgoing_frame.hpp"

namespace velto::relay {

// WebSocket close codes the relay sends itself (1007 for bad UTF-8 and 1009 for an oversized frame
// come from the WebSocket layer).
enum class CloseCode : std::uint16_t {
  going_away = 1001,        // the relay is shutting down
  unsupported_data = 1003,  // a binary frame
  policy_violation = 1008,  // not signed in in time, too many requests waiting, or session ended
};

// One client connection as the relay core sees it. Sessions implement it; tests fake it. Every
// call comes from the relay's I/O thread and returns at once.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&&) = delete;
  Connection& operator=(Connection&&) = delete;
  virtual ~Connection() = default;

  // One text frame, after those sent before it; the same frame may go to many connections at once.
  virtual void send(const SharedFrame& frame) = 0;
  // A frame answering one of the connection's own requests, which may count against its requests
  // by its size; frames from other users' requests come by send() and cost it nothing.
  virtual void reply(const SharedFrame& frame) { send(frame); }
  virtual void close(CloseCode code) = 0;  // after the frames already sent
  virtual void signed_in() {}              // its sign-in deadline no longer applies
};

}  // namespace velto::relay
