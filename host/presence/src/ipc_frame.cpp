/*
 * Builds and reads the eight-byte header of Discord IPC frames. encode_frame writes opcode and
 * length as little-endian u32 ahead of the payload, and decode_frame_header reads them back from a
 * fixed eight-byte span. Both go byte by byte, so the result is the same on any host byte order.
 */
#include "ipc_frame.hpp"

#include <limits>
#include <stdexcept>

namespace velto::presence {
namespace {

void append_u32_le(std::string& out, std::uint32_t value) {
  // Lowest byte first, so a length of 41 (0x29) is written as 29 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xffU));
  }
}

std::uint32_t read_u32_le(std::span<const char, 4> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast through unsigned char keeps a byte such as 0xff from being sign-extended before the
    // shift.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string encode_frame(Opcode opcode, std::string_view payload) {
  // The length field is a u32, so a longer payload cannot be framed; it throws rather than letting
  // the length wrap.
  if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("IPC payload too long for one frame");
  }
  std::string frame;
  frame.reserve(frame_header_size + payload.size());
  append_u32_le(frame, static_cast<std::uint32_t>(opcode));
  append_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

FrameHeader decode_frame_header(std::span<const char, frame_header_size> header) {
  return {.opcode = read_u32_le(header.first<4>()), .length = read_u32_le(header.last<4>())};
}

}  // namespace velto::presence
