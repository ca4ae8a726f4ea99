#pragma once
#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace velto::relay {

// A block of IP addresses, ADDRESS/PREFIX, or one address alone. An IPv4 address mapped into IPv6
// is in an IPv4 block, as a dual-stack listener sees IPv4 peers that way.
class AddressBlock {
 public:
  // Nothing unless "ADDRESS" or "ADDRESS/PREFIX" with a prefix no longer than the address.
  static std::optional<AddressBlock> parse(std::string_view text);

  [[nodiscard]] bool contains(const boost::asio::ip::address& address) const;

 private:
  AddressBlock(boost::asio::ip::address network, unsigned prefix)
      : network_(std::move(network)), prefix_(prefix) {}

  boost::asio::ip::address network_;
  unsigned prefix_;
};

}  // namespace velto::relay
