#include "net/address_block.hpp"

#include <charconv>
#include <span>
#include <string>

namespace velto::relay {
namespace {

namespace ip = boost::asio::ip;

// Only the ::ffff:a.b.c.d form is converted. Every other address passes through as given.
ip::address unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

// bits must not exceed eight times the span size, which parse ensures by capping the prefix at 32
// or 128. With bits 0 the loop never runs, and any address matches.
bool same_prefix(std::span<const unsigned char> a, std::span<const unsigned char> b, unsigned bits) {
  constexpr unsigned byte_bits = 8;
  for (std::size_t i = 0; bits > 0; ++i) {
    const unsigned taken = bits < byte_bits ? bits : byte_bits;
    // For taken 3, 0xFF << 5 keeps the top three bits as 0xE0. A full byte gives 0xFF.
    const auto mask = static_cast<unsigned char>(0xFFU << (byte_bits - taken));
    if ((a[i] & mask) != (b[i] & mask)) return false;
    bits -= taken;
  }
  return true;
}

}  // namespace

std::optional<AddressBlock> AddressBlock::parse(std::string_view text) {
  const auto slash = text.find('/');
  boost::system::error_code error;
  const ip::address network = ip::make_address(std::string(text.substr(0, slash)), error);
  if (error) return std::nullopt;
  const unsigned longest = network.is_v4() ? 32 : 128;
  // With no slash the block is a single host, with prefix 32 or 128.
  if (slash == std::string_view::npos) return AddressBlock(network, longest);
  const std::string_view digits = text.substr(slash + 1);
  unsigned prefix = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
  if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size() || prefix > longest) {
    return std::nullopt;
  }
  return AddressBlock(network, prefix);
}

bool AddressBlock::contains(const ip::address& address) const {
  const ip::address candidate = unmapped(address);
  if (candidate.is_v4() != network_.is_v4()) return false;
  if (candidate.is_v4())
    return same_prefix(network_.to_v4().to_bytes(), candidate.to_v4().to_bytes(), prefix_);
  return same_prefix(network_.to_v6().to_bytes(), candidate.to_v6().to_bytes(), prefix_);
}

}  // namespace velto::relay
