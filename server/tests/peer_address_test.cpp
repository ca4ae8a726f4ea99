/*
 * Tests address_key, which turns a peer address into the string that per-address limits count
 * under. IPv4 addresses, including IPv4 mapped into IPv6, key on the whole address, while other
 * IPv6 addresses key on their /64 block and keep their link scope.
 */
#include "net/peer_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::relay {
namespace {

// Parses the text with make_address, so each case must be a valid IP literal.
std::string key_of(const std::string& address) { return address_key(boost::asio::ip::make_address(address)); }

TEST(AddressKey, CountsIpv4ByItselfAndIpv6ByItsSlash64) {
  struct Case {
    std::string address;
    std::string key;
  };
  // Mapped addresses key as plain IPv4. ::1 becomes ::/64 because its upper 64 bits are all zero.
  const std::vector<Case> cases = {
      {"192.0.2.1", "192.0.2.1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_of(c.address), c.key) << c.address;
}

TEST(AddressKey, SharesAKeyOnlyWithinOneBlock) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  const std::vector<Case> cases = {
      {"192.0.2.1", "192.0.2.2", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"2001:db8:1:2::1", "2001:db9:1:2::1", false},
      // IPv4 mapped into IPv6 all lie in one /64, yet each counts as its own IPv4 address.
      {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
      {"::ffff:192.0.2.1", "192.0.2.1", true},
      {"fe80::1%1", "fe80::2%1", true},
      {"fe80::1%1", "fe80::1%2", false},  // the same block on another link
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_of(c.first) == key_of(c.second), c.same) << c.first << " and " << c.second;
  }
}

}  // namespace
}  // namespace velto::relay
