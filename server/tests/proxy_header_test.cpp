#include "net/proxy_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velto::relay {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes signature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

// A header with the given version/command and family/transport bytes around `block`.
Bytes header(std::uint8_t version_command, std::uint8_t family_transport, const Bytes& block) {
  Bytes out = signature;
  out.push_back(version_command);
  out.push_back(family_transport);
  out.push_back(static_cast<std::uint8_t>(block.size() >> 8U));
  out.push_back(static_cast<std::uint8_t>(block.size() & 0xFFU));
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

Bytes joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// 192.0.2.7:40000 to 198.51.100.1:443.
const Bytes ipv4_block = {192, 0, 2, 7, 198, 51, 100, 1, 0x9C, 0x40, 0x01, 0xBB};
// 2001:db8::7 to 2001:db8::1, ports as above.
const Bytes ipv6_block = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    7,    0x20, 0x01,
                          0x0D, 0xB8, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x9C, 0x40, 0x01, 0xBB};
// A TLV the relay does not read: type 0x04 (NOOP), three bytes of value.
const Bytes tlv = {0x04, 0x00, 0x03, 0xAA, 0xBB, 0xCC};

// What parse_proxy_header made of some bytes, written out so a table can name it.
std::string outcome(const Bytes& bytes) {
  const auto parsed = parse_proxy_header(bytes);
  if (const auto* needs = std::get_if<ProxyHeaderNeeds>(&parsed))
    return "needs " + std::to_string(needs->bytes);
  if (std::holds_alternative<ProxyHeaderError>(parsed)) return "error";
  const auto& header = std::get<ProxyHeader>(parsed);
  return std::to_string(header.bytes) + " bytes from " +
         (header.source ? header.source->to_string() : "the proxy");
}

struct Case {
  std::string name;
  Bytes bytes;
  std::string outcome;
};

TEST(ProxyHeader, ReadsTheSourceAddressAndExactlyTheHeadersLength) {
  const Bytes after = {'G', 'E', 'T', ' ', '/'};
  const std::vector<Case> cases = {
      {"IPv4", header(0x21, 0x11, ipv4_block), "28 bytes from 192.0.2.7"},
      {"IPv6", header(0x21, 0x21, ipv6_block), "52 bytes from 2001:db8::7"},
      {"IPv4 over UDP", header(0x21, 0x12, ipv4_block), "28 bytes from 192.0.2.7"},
      {"IPv4 with a TLV skipped", header(0x21, 0x11, joined(ipv4_block, tlv)), "34 bytes from 192.0.2.7"},
      {"the client's bytes after it left alone", joined(header(0x21, 0x11, ipv4_block), after),
       "28 bytes from 192.0.2.7"},
      {"LOCAL: the proxy's own, addresses ignored", header(0x20, 0x11, ipv4_block),
       "28 bytes from the proxy"},
      {"LOCAL with no addresses", header(0x20, 0x00, {}), "16 bytes from the proxy"},
      {"UNSPEC family", header(0x21, 0x00, tlv), "22 bytes from the proxy"},
      {"UNSPEC transport", header(0x21, 0x10, ipv4_block), "28 bytes from the proxy"},
      {"UNIX family: no IP address", header(0x21, 0x31, Bytes(216, 0)), "232 bytes from the proxy"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.outcome) << c.name;
}

TEST(ProxyHeader, AsksForTheFixedPartThenForTheLengthItGives) {
  const Bytes whole = header(0x21, 0x11, joined(ipv4_block, tlv));
  const std::vector<Case> cases = {
      {"nothing yet", {}, "needs 16"},
      {"part of the signature", Bytes(signature.begin(), signature.begin() + 5), "needs 16"},
      {"fixed part short by one", Bytes(whole.begin(), whole.begin() + 15), "needs 16"},
      {"the fixed part", Bytes(whole.begin(), whole.begin() + 16), "needs 34"},
      {"the length names bytes past the end", Bytes(whole.begin(), whole.end() - 1), "needs 34"},
      {"the longest length", header(0x21, 0x11, Bytes(65535, 0)), "65551 bytes from 0.0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.outcome) << c.name;
}

TEST(ProxyHeader, RefusesWhatIsNotAWellFormedHeader) {
  Bytes bad_signature = header(0x21, 0x11, ipv4_block);
  bad_signature[11] = 0x0B;
  const Bytes http = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'};
  const Bytes text_v1 = {'P', 'R', 'O', 'X', 'Y', ' ', 'T', 'C', 'P', '4', ' '};
  const std::vector<Case> cases = {
      {"a WebSocket handshake", http, "error"},
      {"the text version 1", text_v1, "error"},
      {"a wrong byte, refused before the rest", Bytes(bad_signature.begin(), bad_signature.begin() + 12),
       "error"},
      {"version 1 in the binary form", header(0x11, 0x11, ipv4_block), "error"},
      {"version 3", header(0x31, 0x11, ipv4_block), "error"},
      {"an unknown command", header(0x22, 0x11, ipv4_block), "error"},
      {"an unknown family", header(0x21, 0x41, ipv4_block), "error"},
      {"an unknown transport", header(0x21, 0x13, ipv4_block), "error"},
      {"IPv4 addresses cut short", header(0x21, 0x11, Bytes(ipv4_block.begin(), ipv4_block.end() - 1)),
       "error"},
      {"IPv6 addresses cut short", header(0x21, 0x21, ipv4_block), "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.outcome) << c.name;
}

}  // namespace
}  // namespace velto::relay
