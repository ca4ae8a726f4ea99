/*
 * Tests FrameReader, which parses WebSocket frames from a client as bytes arrive. The helpers
 * build masked client frames by hand, feed them in pieces of a chosen size, and turn each event
 * into a short string so whole sequences compare as vectors. The tests check that any split gives
 * the same events, that the 300-byte limit applies per message across fragments, and that each
 * protocol violation fails with its close code.
 */
#include "net/frame_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto::relay {
namespace {

// Largest message payload the reader accepts; it is above 125, so a message near it needs the
// 2-byte length form.
constexpr std::size_t limit = 300;

// A frame as a client sends it: masked, its length in the shortest form unless told otherwise.
std::string client_frame(std::uint8_t opcode, std::string_view payload, bool final = true,
                         std::optional<std::uint8_t> length_form = std::nullopt) {
  std::string frame(1, static_cast<char>((final ? 0x80 : 0) | opcode));
  const std::size_t size = payload.size();
  // Form 126 means a 2-byte length follows and 127 an 8-byte one; length_form forces a longer form
  // than needed, for the violation cases.
  const std::uint8_t form = length_form.value_or(size < 126       ? static_cast<std::uint8_t>(size)
                                                 : size <= 0xFFFF ? 126
                                                                  : 127);
  frame += static_cast<char>(0x80 | form);
  const int extension = form == 126 ? 2 : form == 127 ? 8 : 0;
  // Writes the length big-endian: for the 200-byte payload, form 126 is followed by the bytes 0x00
  // and 0xC8.
  for (int i = extension - 1; i >= 0; --i) frame += static_cast<char>((size >> (8 * i)) & 0xFF);
  const std::string mask = "\x12\x34\x56\x78";
  frame += mask;
  // Each payload byte is XORed with the mask byte at its position modulo 4, so the reader must
  // undo the mask to get the text back.
  for (std::size_t i = 0; i < size; ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return frame;
}

std::string close_payload(std::uint16_t code, std::string_view reason = "") {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + std::string(reason);
}

// Each event as text, so that sequences compare at a glance.
std::string describe(const FrameReader::Event& event) {
  if (const auto* message = std::get_if<FrameReader::Message>(&event)) {
    return (message->text ? "text " : "binary ") + message->payload;
  }
  if (const auto* ping = std::get_if<FrameReader::Ping>(&event)) return "ping " + ping->payload;
  if (std::holds_alternative<FrameReader::Pong>(event)) return "pong";
  if (const auto* close = std::get_if<FrameReader::Close>(&event)) {
    return close->code ? "close " + std::to_string(*close->code) : "close";
  }
  if (const auto* failure = std::get_if<FrameReader::Failure>(&event)) {
    return "failure " + std::to_string(failure->code);
  }
  return "need more";
}

// Every event `bytes` make when they arrive `piece` bytes at a time, up to the first failure.
std::vector<std::string> events(std::string bytes, std::size_t piece) {
  FrameReader reader(limit);
  std::vector<std::string> seen;
  for (std::size_t start = 0; start < bytes.size(); start += piece) {
    // Only this piece is offered to the reader, so a header, mask or payload may be cut anywhere
    // between calls.
    std::span<char> rest(bytes.data() + start, std::min(piece, bytes.size() - start));
    while (!rest.empty()) {
      // Each call returns one event and how many bytes it used; the loop calls again on the rest
      // until the piece is used up or the reader asks for more.
      FrameReader::Step step = reader.read(rest);
      rest = rest.subspan(step.consumed);
      if (std::holds_alternative<FrameReader::NeedMore>(step.event)) {
        EXPECT_TRUE(rest.empty()) << "NeedMore left bytes unread";
        break;
      }
      seen.push_back(describe(step.event));
      if (std::holds_alternative<FrameReader::Failure>(step.event)) return seen;
    }
  }
  return seen;
}

TEST(FrameReader, ReadsTheSameEventsWhateverPiecesTheBytesComeIn) {
  const std::string long_text(200, 'x');
  const std::string stream = client_frame(0x1, "hello") +
                             // "héllo wörld" in three fragments, the é split between two, a ping between them
                             client_frame(0x1, "h\xC3", false) + client_frame(0x9, "are you there") +
                             client_frame(0x0, "\xA9llo w", false) + client_frame(0xA, "") +
                             client_frame(0x0, "\xC3\xB6rld") +
                             client_frame(0x2, std::string("\x00\xFF", 2)) + client_frame(0x1, "") +
                             client_frame(0x1, long_text) + client_frame(0x8, close_payload(1000, "bye"));
  // The ping and the empty pong come out as soon as they are read, before the text message whose
  // fragments surround them.
  const std::vector<std::string> expected = {"text hello",
                                             "ping are you there",
                                             "pong",
                                             "text h\xC3\xA9llo w\xC3\xB6rld",
                                             "binary " + std::string("\x00\xFF", 2),
                                             "text ",
                                             "text " + long_text,
                                             "close 1000"};
  // The whole stream at once, one byte at a time, and pieces of 7, which split headers, masks and
  // payloads at uneven points.
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}}) {
    EXPECT_EQ(events(stream, piece), expected) << "in pieces of " << piece;
  }
}

TEST(FrameReader, ClosesWithTheCodeAndNothingElse) {
  EXPECT_EQ(events(client_frame(0x8, ""), 64), std::vector<std::string>{"close"});
  EXPECT_EQ(events(client_frame(0x8, close_payload(4000)), 64), std::vector<std::string>{"close 4000"});
}

TEST(FrameReader, MessagesUpToTheLimitAreReadAndOneByteMoreFails) {
  const std::string at_limit(limit, 'a');
  EXPECT_EQ(events(client_frame(0x1, at_limit), 64), std::vector<std::string>{"text " + at_limit});
  // One byte past 300 fails with 1009, the protocol's message-too-big code.
  EXPECT_EQ(events(client_frame(0x1, at_limit + "a"), 64), std::vector<std::string>{"failure 1009"});
  // Counted over the fragments of one message, and from nothing again for the next.
  const std::string half(limit / 2, 'b');
  // 150 bytes and then 151 make 301 over two fragments, which fails even though each fragment
  // alone is under the limit.
  EXPECT_EQ(events(client_frame(0x1, half, false) + client_frame(0x0, half + "b"), 64),
            std::vector<std::string>{"failure 1009"});
  EXPECT_EQ(events(client_frame(0x1, at_limit) + client_frame(0x1, at_limit), 64),
            (std::vector<std::string>{"text " + at_limit, "text " + at_limit}));
}

TEST(FrameReader, FailsTheConnectionOnWhatTheProtocolForbids) {
  std::string unmasked = client_frame(0x1, "hi");
  // Clearing bit 0x80 of the second byte marks the frame unmasked, while the mask and the masked
  // payload stay in place.
  unmasked[1] = static_cast<char>(unmasked[1] & 0x7F);
  std::string reserved_bit = client_frame(0x1, "hi");
  reserved_bit[0] = static_cast<char>(reserved_bit[0] | 0x40);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
  };
  // 1002 is the protocol-error code and 1007 is the code for text that is not valid UTF-8; here a
  // close reason that is not UTF-8 gets 1002.
  const std::vector<Case> cases = {
      {"an unmasked frame", unmasked, 1002},
      {"a reserved bit", reserved_bit, 1002},
      {"an unknown opcode", client_frame(0x3, "hi"), 1002},
      {"a fragmented ping", client_frame(0x9, "hi", false), 1002},
      {"a ping over 125 bytes", client_frame(0x9, std::string(126, 'p')), 1002},
      {"a continuation with no message", client_frame(0x0, "hi"), 1002},
      {"a new message inside a fragmented one", client_frame(0x1, "a", false) + client_frame(0x1, "b"), 1002},
      {"a 2-byte length under 126", client_frame(0x1, "hi", true, 126), 1002},
      {"an 8-byte length under 65536", client_frame(0x1, "hi", true, 127), 1002},
      {"text that is not UTF-8", client_frame(0x1, "a\xFF"), 1007},
      {"text ending inside a character", client_frame(0x1, "a\xC3", false) + client_frame(0x0, ""), 1007},
      {"a close frame of one byte", client_frame(0x8, "\x03"), 1002},
      {"a close code no peer may send", client_frame(0x8, close_payload(1005)), 1002},
      {"a close code out of every range", client_frame(0x8, close_payload(2000)), 1002},
      {"a close reason that is not UTF-8", client_frame(0x8, close_payload(1000, "\xC0\x80")), 1002},
  };
  for (const Case& c : cases) {
    // Each case is read in one piece and must yield exactly one failure, with no event before it.
    EXPECT_EQ(events(c.bytes, c.bytes.size()), std::vector<std::string>{"failure " + std::to_string(c.code)})
        << c.name;
  }
}

}  // namespace
}  // namespace velto::relay
