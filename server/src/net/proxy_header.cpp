#include "net/proxy_header.hpp"

#include <algorithm>
#include <array>

namespace velto::relay {
namespace {

namespace ip = boost::asio::ip;

constexpr std::array<std::uint8_t, 12> signature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                    0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::uint8_t version_2 = 0x2;
constexpr std::uint8_t command_local = 0x0;
constexpr std::uint8_t command_proxy = 0x1;
constexpr std::uint8_t family_unspec = 0x0;
constexpr std::uint8_t family_inet = 0x1;
constexpr std::uint8_t family_unix = 0x3;
constexpr std::uint8_t transport_unspec = 0x0;
constexpr std::uint8_t transport_dgram = 0x2;
// Source and destination addresses, then source and destination ports.
constexpr std::size_t inet_block_bytes = 2 * 4 + 2 * 2;
constexpr std::size_t inet6_block_bytes = 2 * 16 + 2 * 2;

template <std::size_t N>
std::array<std::uint8_t, N> take(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin(), N, out.begin());
  return out;
}

}  // namespace

ProxyHeaderParse parse_proxy_header(std::span<const std::uint8_t> bytes) {
  // A wrong byte is refused as soon as it arrives, before waiting for the rest.
  const std::size_t known = std::min(bytes.size(), signature.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(known), signature.begin())) {
    return ProxyHeaderError{"no PROXY protocol v2 signature"};
  }
  if (bytes.size() < proxy_header_fixed_bytes) return ProxyHeaderNeeds{proxy_header_fixed_bytes};

  const std::uint8_t version = bytes[12] >> 4U;
  const std::uint8_t command = bytes[12] & 0x0FU;
  const std::uint8_t family = bytes[13] >> 4U;
  const std::uint8_t transport = bytes[13] & 0x0FU;
  if (version != version_2) return ProxyHeaderError{"PROXY protocol version " + std::to_string(version)};
  if (command != command_local && command != command_proxy) {
    return ProxyHeaderError{"unknown PROXY command " + std::to_string(command)};
  }
  if (family > family_unix || transport > transport_dgram) {
    return ProxyHeaderError{"unknown PROXY address family or transport"};
  }
  const std::size_t length = (std::size_t{bytes[14]} << 8U) | bytes[15];
  const std::size_t total = proxy_header_fixed_bytes + length;
  if (bytes.size() < total) return ProxyHeaderNeeds{total};

  // Health checks and the like: the proxy's own connection, whatever addresses it shows.
  if (command == command_local || family == family_unspec || family == family_unix ||
      transport == transport_unspec) {
    return ProxyHeader{total, std::nullopt};
  }
  // Extensions (TLVs) after the addresses are skipped with the rest of the length.
  const auto block = bytes.subspan(proxy_header_fixed_bytes, length);
  if (family == family_inet) {
    if (length < inet_block_bytes) return ProxyHeaderError{"PROXY IPv4 addresses cut short"};
    return ProxyHeader{total, ip::address_v4(take<4>(block))};
  }
  // IPv6, the one family left.
  if (length < inet6_block_bytes) return ProxyHeaderError{"PROXY IPv6 addresses cut short"};
  return ProxyHeader{total, ip::address_v6(take<16>(block))};
}

}  // namespace velto::relay
