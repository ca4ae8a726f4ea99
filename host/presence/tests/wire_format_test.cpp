/*
 * Table tests that pin down the byte layout of IPC frames and UUID text. encode_frame must write
 * an 8-byte header of opcode then payload length, each 32-bit little-endian, ahead of the payload.
 * decode_frame_header must read both fields back as unsigned. format_uuid_v4 must force the
 * version and variant bits onto 16 given bytes and print lowercase hex in 8-4-4-4-12 groups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc_frame.hpp"
#include "uuid_v4.hpp"

namespace velto::presence {
namespace {

TEST(EncodeFrame, WritesLittleEndianOpcodeAndByteLength) {
  struct Case {
    Opcode opcode;
    std::string payload;
    std::string header;
  };
  // The length counts bytes, not characters. The quoted "é" payload is 4 bytes, and 0x1234 spaces
  // give the length bytes 34 12 00 00.
  const std::vector<Case> cases = {
      {Opcode::handshake, "", std::string(8, '\0')},
      {Opcode::command, "{}", std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8)},
      {Opcode::command, "\"\xc3\xa9\"", std::string("\x01\x00\x00\x00\x04\x00\x00\x00", 8)},  // "é": 4 bytes
      {Opcode::command, std::string(0x1234, ' '), std::string("\x01\x00\x00\x00\x34\x12\x00\x00", 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_frame(c.opcode, c.payload), c.header + c.payload);
  }
}

TEST(DecodeFrameHeader, ReadsUnsignedLittleEndianFields) {
  struct Case {
    std::string bytes;
    std::uint32_t opcode;
    std::uint32_t length;
  };
  // Each case sets the top bits of a field, so 0xffffffff must come back as 4294967295, never as a
  // negative value.
  const std::vector<Case> cases = {
      {std::string("\x01\x00\x00\x00\xff\xff\x00\x00", 8), 1, 0xffff},
      {std::string("\x78\x56\x34\x12\x01\x00\x01\x00", 8), 0x12345678, 0x10001},
      {std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8), 0, 0xffffffff},
  };
  for (const Case& c : cases) {
    const FrameHeader header =
        decode_frame_header(std::span<const char, frame_header_size>(c.bytes.data(), 8));
    EXPECT_EQ(header.opcode, c.opcode);
    EXPECT_EQ(header.length, c.length);
  }
}

TEST(FormatUuidV4, StampsVersionAndVariantInLowerCase) {
  struct Case {
    UuidBytes random;
    std::string text;
  };
  // Zero bytes gain a 4 at the version nibble and an 8 at the variant nibble. All-0xff bytes give
  // 4fff and bfff, so only the top 4 bits of byte 6 and the top 2 bits of byte 8 are overwritten.
  // Likewise 0x06 becomes 46 and 0x08 becomes 88.
  const std::vector<Case> cases = {
      {{}, "00000000-0000-4000-8000-000000000000"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
       "00010203-0405-4607-8809-0a0b0c0d0e0f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_uuid_v4(c.random), c.text);
  }
}

}  // namespace
}  // namespace velto::presence
