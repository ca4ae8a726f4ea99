/*
 * Checks that AddressBlock holds exactly the addresses under its prefix, across IPv4, IPv6 and
 * IPv4-mapped peers, and that parse refuses malformed text.
 */
#include "net/address_block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::relay {
namespace {

TEST(AddressBlock, HoldsTheAddressesUnderItsPrefixOnly) {
  struct Case {
    std::string block;
    std::string address;
    bool contained;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"10.1.0.0/16", "10.1.255.9", true},
      {"10.1.0.0/16", "10.2.0.1", false},
      {"10.1.2.3/16", "10.1.9.9", true},  // host bits in the block are ignored
      {"192.0.2.128/25", "192.0.2.127", false},
      {"192.0.2.128/25", "192.0.2.200", true},
      {"0.0.0.0/0", "203.0.113.5", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"127.0.0.1", "::ffff:127.0.0.1", true},  // an IPv4 peer of a dual-stack listener
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8::1", "2001:db8::1", true},
      {"2001:db8::1", "2001:db8::2", false},
      {"2001:db8::/127", "2001:db8::1", true},
      {"::1", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    const auto block = AddressBlock::parse(c.block);
    // ASSERT stops the test at the first block that fails to parse, since the next line
    // dereferences the result.
    ASSERT_TRUE(block) << c.block;
    EXPECT_EQ(block->contains(boost::asio::ip::make_address(c.address)), c.contained)
        << c.block << " " << c.address;
  }
}

TEST(AddressBlock, RefusesWhatIsNoAddressOrPrefix) {
  for (const std::string text : {"", "localhost", "10.0.0.0/", "10.0.0.0/33", "2001:db8::/129", "10.0.0.0/-1",
                                 "10.0.0.0/8x", "10.0.0.0/8/8", "/8"}) {
    // Covers empty text, a hostname, an empty or negative prefix, prefixes beyond 32 or 128 bits,
    // trailing junk, two slashes and a missing address.
    EXPECT_FALSE(AddressBlock::parse(text)) << text;
  }
}

}  // namespace
}  // namespace velto::relay
