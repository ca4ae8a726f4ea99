/*
 * Parses client WebSocket frames from input arriving in any split. read collects the header byte
 * by byte into header_ and checks the first two bytes as soon as they arrive. Once the full header
 * is in, begin_frame decodes the length and mask. Payload pieces are then unmasked in place. Data
 * payloads build up in message_ across continuation frames, with text checked as UTF-8 along the
 * way. Control frames collect in control_ and may come between fragments without touching message
 * state. header_read_, in_payload_, remaining_ and mask_at_ carry the position from one call to
 * the next.
 */
#include "net/frame_reader.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {
namespace {

constexpr std::uint8_t continuation = 0x0;
constexpr std::uint8_t text_frame = 0x1;
constexpr std::uint8_t binary_frame = 0x2;
constexpr std::uint8_t close_frame = 0x8;
constexpr std::uint8_t ping_frame = 0x9;
constexpr std::uint8_t pong_frame = 0xA;

constexpr std::uint8_t final_bit = 0x80;
constexpr std::uint8_t reserved_bits = 0x70;
constexpr std::uint8_t opcode_bits = 0x0F;
constexpr std::uint8_t mask_bit = 0x80;
constexpr std::uint8_t length_bits = 0x7F;
constexpr std::uint8_t two_byte_length = 126;
constexpr std::uint8_t eight_byte_length = 127;
constexpr std::size_t max_control_payload = 125;
constexpr std::size_t mask_bytes = 4;

constexpr std::uint16_t protocol_error = 1002;
constexpr std::uint16_t bad_text = 1007;
constexpr std::uint16_t too_big = 1009;

// Control opcodes 0x8 to 0xF have bit 3 set, and data opcodes 0x0 to 0x7 do not.
bool is_control(std::uint8_t opcode) { return (opcode & close_frame) != 0; }

// Close codes a peer may send: those defined for use in a close frame, and the registered and
// private ranges.
bool valid_close_code(std::uint16_t code) {
  // Refuses 1004 to 1006, 1014 to 2999, and anything below 1000 or above 4999.
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1013) || (code >= 3000 && code <= 4999);
}

// Reads bytes in network order, so {0x01, 0x02} gives 258.
std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

}  // namespace

FrameReader::Step FrameReader::read(std::span<char> bytes) {
  std::size_t used = 0;
  while (true) {
    if (!in_payload_) {
      while (header_read_ < header_bytes()) {
        // A partial header stays in header_ for the next call, so a header split between reads
        // still parses.
        if (used == bytes.size()) return {used, NeedMore{}};
        header_.at(header_read_++) = static_cast<std::uint8_t>(bytes[used++]);
        // The first two bytes settle whether the frame is allowed and how long its header is, so
        // they are checked before the rest of the header is read.
        if (header_read_ == 2) {
          if (auto failure = check_first_bytes()) return {used, *failure};
        }
      }
      // begin_frame resets header_read_ to zero, so the next frame's header starts afresh.
      if (auto failure = begin_frame()) return {used, *failure};
    }
    // The piece is bounded by both the frame and the input. A zero-length payload gives an empty
    // piece and goes straight to end_of_frame.
    const std::span<char> piece = bytes.subspan(
        used, static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size() - used)));
    used += piece.size();
    remaining_ -= piece.size();
    unmask(piece);
    const std::string_view text(piece.data(), piece.size());
    if (is_control(opcode_)) {
      control_.append(text);
    } else {
      // Text is checked piece by piece, so bad UTF-8 fails before the rest is buffered. complete()
      // at the final frame catches a sequence cut off at the end.
      if (text_ && !utf8_.feed(text)) return {used, Failure{bad_text, "text that is not UTF-8 (1007)"}};
      message_.append(text);
    }
    if (remaining_ > 0) return {used, NeedMore{}};
    Event event = end_of_frame();
    // NeedMore here means a non-final data frame ended. The loop goes on to the next frame in the
    // same input.
    if (!std::holds_alternative<NeedMore>(event)) return {used, std::move(event)};
  }
}

// Two bytes, then the length's extension and the mask key they announce.
std::size_t FrameReader::header_bytes() const {
  if (header_read_ < 2) return 2;
  const std::uint8_t length = header_[1] & length_bits;
  // The whole header is 6 bytes for lengths up to 125, 8 with the 126 marker and 14 with 127,
  // which is header_'s size.
  const std::size_t extension = length == two_byte_length ? 2 : length == eight_byte_length ? 8 : 0;
  return 2 + extension + mask_bytes;
}

std::optional<FrameReader::Failure> FrameReader::check_first_bytes() const {
  const std::uint8_t first = header_[0];
  const std::uint8_t opcode = first & opcode_bits;
  if ((first & reserved_bits) != 0) return Failure{protocol_error, "reserved bits set (1002)"};
  if (opcode != continuation && opcode != text_frame && opcode != binary_frame && opcode != close_frame &&
      opcode != ping_frame && opcode != pong_frame) {
    return Failure{protocol_error, "unknown opcode (1002)"};
  }
  if ((header_[1] & mask_bit) == 0) return Failure{protocol_error, "unmasked frame (1002)"};
  if (is_control(opcode)) {
    if ((first & final_bit) == 0) return Failure{protocol_error, "fragmented control frame (1002)"};
    if ((header_[1] & length_bits) > max_control_payload) {
      return Failure{protocol_error, "control frame over 125 bytes (1002)"};
    }
  } else if ((opcode == continuation) == !in_message_) {
    return Failure{protocol_error, "frame out of its message's order (1002)"};
  }
  return std::nullopt;
}

std::optional<FrameReader::Failure> FrameReader::begin_frame() {
  const std::span<const std::uint8_t> header(header_.data(), header_read_);
  const std::uint8_t length = header[1] & length_bits;
  std::uint64_t payload = length;
  if (length == two_byte_length) {
    payload = big_endian(header.subspan(2, 2));
    // 126 may only announce 126 to 65535. 127 may only announce lengths above 65535, with the top
    // bit clear.
    if (payload < two_byte_length) return Failure{protocol_error, "length not in its shortest form (1002)"};
  } else if (length == eight_byte_length) {
    payload = big_endian(header.subspan(2, 8));
    if (payload <= 0xFFFF || (payload >> 63) != 0) {
      return Failure{protocol_error, "length not in its shortest form (1002)"};
    }
  }
  opcode_ = header[0] & opcode_bits;
  final_ = (header[0] & final_bit) != 0;
  // The mask key is always the header's last four bytes, whatever the length form.
  std::copy_n(header.last(mask_bytes).begin(), mask_bytes, mask_.begin());
  mask_at_ = 0;
  remaining_ = payload;
  in_payload_ = true;
  header_read_ = 0;
  // Control frames leave message_, in_message_ and message_bytes_ as they were, so a ping between
  // fragments does not break the message.
  if (is_control(opcode_)) {
    control_.clear();
    return std::nullopt;
  }
  // The subtraction cannot overflow, because message_bytes_ never exceeds the limit. With a limit
  // of 1000 and 900 bytes already read, a 200-byte frame is refused.
  if (payload > max_message_bytes_ - message_bytes_)
    return Failure{too_big, "frame over the size limit (1009)"};
  message_bytes_ += payload;
  // Only a message's first frame sets its type and resets the UTF-8 state. Continuations keep
  // them.
  if (opcode_ != continuation) {
    in_message_ = true;
    text_ = opcode_ == text_frame;
    utf8_.reset();
  }
  return std::nullopt;
}

void FrameReader::unmask(std::span<char> payload) {
  for (char& byte : payload) {
    // mask_at_ runs on across pieces, so payload byte n uses key byte n mod 4 even when the
    // payload is split between reads.
    byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ mask_.at(mask_at_++ % mask_bytes));
  }
}

// What a frame whose payload is wholly read makes: an event, or NeedMore within a message.
FrameReader::Event FrameReader::end_of_frame() {
  in_payload_ = false;
  if (is_control(opcode_)) return control_frame();
  if (!final_) return NeedMore{};
  if (text_ && !utf8_.complete()) return Failure{bad_text, "text that is not UTF-8 (1007)"};
  in_message_ = false;
  message_bytes_ = 0;
  // Exchanging leaves message_ empty, so no payload is held between messages.
  return Message{text_, std::exchange(message_, {})};
}

FrameReader::Event FrameReader::control_frame() {
  if (opcode_ == ping_frame) return Ping{std::exchange(control_, {})};
  if (opcode_ == pong_frame) {
    // A pong's payload is dropped.
    control_ = {};
    return Pong{};
  }
  if (control_.empty()) return Close{};
  if (control_.size() == 1) return Failure{protocol_error, "close frame of one byte (1002)"};
  const auto code = static_cast<std::uint16_t>(
      big_endian(std::span(reinterpret_cast<const std::uint8_t*>(control_.data()), 2)));
  Utf8Validator reason;
  if (!valid_close_code(code) || !reason.feed(std::string_view(control_).substr(2)) || !reason.complete()) {
    return Failure{protocol_error, "invalid close frame (1002)"};
  }
  return Close{code};
}

}  // namespace velto::relay
