/*
 * Gives each client address the text logs show and the key per-address limits count it under; only
 * IPv6 outside the v4-mapped range is widened to a block.
 */
#include "net/peer_address.hpp"

#include <algorithm>

namespace velto::relay {

namespace ip = boost::asio::ip;

std::string address_key(const ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
  constexpr std::size_t prefix_bytes = 8;
  ip::address_v6::bytes_type bytes = v6.to_bytes();
  // Keeping the first 8 bytes and zeroing the rest gives the /64, so 2001:db8::1 and 2001:db8::9
  // share one key.
  std::fill(bytes.begin() + prefix_bytes, bytes.end(), 0);
  return ip::address_v6(bytes, v6.scope_id()).to_string() + "/64";
}

PeerAddress peer_address(const ip::address& address) { return {address.to_string(), address_key(address)}; }

}  // namespace velto::relay
