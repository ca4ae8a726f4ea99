#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/utf8_validator.hpp"

namespace velto::relay {

// Reads what a client sends on its WebSocket (RFC 6455): masked frames without extensions, each
// message text or binary in one frame or several, control frames of at most 125 bytes in between.
// Takes the bytes in whatever pieces they come, unmasking them in place; between messages it holds
// no memory beyond itself.
class FrameReader {
 public:
  struct NeedMore {};
  struct Message {
    bool text = true;
    std::string payload;
  };
  struct Ping {
    std::string payload;
  };
  struct Pong {};
  struct Close {
    std::optional<std::uint16_t> code;  // none: the frame had no code
  };
  // The connection fails with this close code: 1002 protocol error, 1007 text that is not UTF-8,
  // 1009 a message over the size limit.
  struct Failure {
    std::uint16_t code;
    std::string_view what;
  };
  using Event = std::variant<NeedMore, Message, Ping, Pong, Close, Failure>;
  struct Step {
    std::size_t consumed;  // bytes read up to the end of the event
    Event event;
  };

  explicit FrameReader(std::size_t max_message_bytes) : max_message_bytes_(max_message_bytes) {}

  // Reads from `bytes` up to the end of the first event, or all of them for NeedMore. Nothing is to
  // be read after a Close or a Failure.
  Step read(std::span<char> bytes);

 private:
  [[nodiscard]] std::size_t header_bytes() const;
  [[nodiscard]] std::optional<Failure> check_first_bytes() const;
  [[nodiscard]] std::optional<Failure> begin_frame();
  void unmask(std::span<char> payload);
  Event control_frame();
  Event end_of_frame();

  std::size_t max_message_bytes_;
  std::array<std::uint8_t, 14> header_{};
  std::uint8_t header_read_ = 0;
  bool in_payload_ = false;
  std::uint8_t opcode_ = 0;
  bool final_ = false;
  std::uint64_t remaining_ = 0;  // of the current frame's payload
  std::array<std::uint8_t, 4> mask_{};
  std::size_t mask_at_ = 0;
  bool in_message_ = false;  // a message's first frame is read, not yet its last
  bool text_ = false;
  std::uint64_t message_bytes_ = 0;
  std::string message_;
  std::string control_;
  Utf8Validator utf8_;
};

}  // namespace velto::relay
