#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velto::presence {

// Frames on the Discord IPC socket: opcode and payload length as little-endian u32, then the payload.
enum class Opcode : std::uint32_t { handshake = 0, command = 1 };

inline constexpr std::size_t frame_header_size = 8;

struct FrameHeader {
  std::uint32_t opcode = 0;
  std::uint32_t length = 0;
};

std::string encode_frame(Opcode opcode, std::string_view payload);
FrameHeader decode_frame_header(std::span<const char, frame_header_size> header);

}  // namespace velto::presence
