// Feeds arbitrary bytes to the PROXY header reader. Beyond returning: it asks only for more bytes
// than it has, a header it reads lies within what it was given, and the bytes after a header never
// change what the header says, since the relay reads no further than the header from the socket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "net/proxy_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velto::relay::parse_proxy_header;
  using velto::relay::ProxyHeader;
  using velto::relay::ProxyHeaderNeeds;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto parsed = parse_proxy_header(bytes);
  if (const auto* needs = std::get_if<ProxyHeaderNeeds>(&parsed)) {
    if (needs->bytes <= size) std::abort();
  } else if (const auto* header = std::get_if<ProxyHeader>(&parsed)) {
    if (header->bytes < velto::relay::proxy_header_fixed_bytes || header->bytes > size) std::abort();
    const auto alone = parse_proxy_header(bytes.first(header->bytes));
    const auto* same = std::get_if<ProxyHeader>(&alone);
    if (same == nullptr || same->bytes != header->bytes || same->source != header->source) std::abort();
  }
  return 0;
}
