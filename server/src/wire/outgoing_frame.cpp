/*
 * Builds the bytes of one WebSocket frame a server sends: the header (2, 4 or 10 bytes) and then
 * the payload, in one string. payload() later slices past header_bytes_.
 */
#include "wire/outgoing_frame.hpp"

#include <array>

namespace velto::relay {
namespace {

constexpr std::uint8_t final_bit = 0x80;
constexpr std::size_t max_short_length = 125;
constexpr std::uint8_t two_byte_length = 126;
constexpr std::uint8_t eight_byte_length = 127;
constexpr std::size_t max_two_byte_length = 0xFFFF;

}  // namespace

OutgoingFrame::OutgoingFrame(std::string_view payload, FrameOpcode opcode) {
  std::array<char, 10> header{};
  std::size_t used = 0;
  // Keeps only the low 8 bits, so shifting first and then putting emits the length big-endian.
  const auto put = [&header, &used](std::uint64_t byte) {
    header.at(used++) = static_cast<char>(byte & 0xFF);
  };
  put(final_bit | static_cast<std::uint8_t>(opcode));
  const std::uint64_t length = payload.size();
  // Example: a 300-byte text payload is over 125, so the header is 0x81, 126, 0x01, 0x2C (four
  // bytes).
  if (length <= max_short_length) {
    put(length);
  } else if (length <= max_two_byte_length) {
    put(two_byte_length);
    for (int shift = 8; shift >= 0; shift -= 8) put(length >> shift);
  } else {
    put(eight_byte_length);
    for (int shift = 56; shift >= 0; shift -= 8) put(length >> shift);
  }
  header_bytes_ = used;
  wire_.reserve(used + payload.size());
  wire_.append(header.data(), used).append(payload);
}

}  // namespace velto::relay
