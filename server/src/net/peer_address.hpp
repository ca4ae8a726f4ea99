#pragma once
#include <boost/asio/ip/address.hpp>
#include <string>

namespace velto::relay {

// A client's address as the logs show it, and as the limits per address count it.
struct PeerAddress {
  std::string shown;
  std::string key;
};

// An IPv4 address counts as itself, also when it comes mapped into IPv6; an IPv6 address by its
// /64, the block a single host or subscriber is given, so that taking fresh addresses from it buys
// no fresh allowances. A scoped address keeps its scope: the same block on another link is another.
std::string address_key(const boost::asio::ip::address& address);

PeerAddress peer_address(const boost::asio::ip::address& address);

}  // namespace velto::relay
