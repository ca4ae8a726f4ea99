#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velto::relay {

// WebSocket opcodes the relay sends.
enum class FrameOpcode : std::uint8_t { text = 0x1, close = 0x8, ping = 0x9, pong = 0xA };

// One frame as a server puts it on the wire (final, unmasked, no extension): header and payload in
// one buffer, built once however many connections it goes to.
class OutgoingFrame {
 public:
  explicit OutgoingFrame(std::string_view payload, FrameOpcode opcode = FrameOpcode::text);

  [[nodiscard]] std::string_view wire() const { return wire_; }
  [[nodiscard]] std::string_view payload() const { return std::string_view(wire_).substr(header_bytes_); }

 private:
  std::string wire_;
  std::size_t header_bytes_;
};

using SharedFrame = std::shared_ptr<const OutgoingFrame>;

inline SharedFrame text_frame(std::string_view text) { return std::make_shared<const OutgoingFrame>(text); }

}  // namespace velto::relay
