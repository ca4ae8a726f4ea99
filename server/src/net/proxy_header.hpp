#pragma once
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace velto::relay {

// The binary header a trusted proxy puts before a client's bytes (PROXY protocol version 2), read
// in two steps so that nothing past it is taken from the socket: the fixed part, then the rest.
inline constexpr std::size_t proxy_header_fixed_bytes = 16;

// The header is incomplete: this many bytes in all are needed before it can be read.
struct ProxyHeaderNeeds {
  std::size_t bytes;
};

struct ProxyHeader {
  std::size_t bytes;  // the whole header, addresses and extensions included
  // Whom the proxy connected for. Nothing for its own connections (health checks) and for those it
  // could not name an IP address for: the proxy's own address stands.
  std::optional<boost::asio::ip::address> source;
};

struct ProxyHeaderError {
  std::string reason;
};

using ProxyHeaderParse = std::variant<ProxyHeaderNeeds, ProxyHeader, ProxyHeaderError>;

// Reads the header at the start of `bytes`; whatever follows it is left alone.
ProxyHeaderParse parse_proxy_header(std::span<const std::uint8_t> bytes);

}  // namespace velto::relay
