/*
 * Makes the random nonce for activity frames. random_uuid_v4 fills 16 bytes from getrandom, and
 * format_uuid_v4 stamps the version and variant bits and renders the bytes as 36 lower-case
 * hex-and-dash characters.
 */
#include "uuid_v4.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace velto::presence {

std::string format_uuid_v4(UuidBytes random) {
  // The high nibble of byte 6 becomes 4, so the third group starts with '4'. The top two bits of
  // byte 8 become 10, so the fourth group starts with 8, 9, a or b.
  random[6] = static_cast<std::uint8_t>((random[6] & 0x0fU) | 0x40U);
  random[8] = static_cast<std::uint8_t>((random[8] & 0x3fU) | 0x80U);
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < random.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits: 32 digits
    // plus 4 dashes make 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(hex_digits[random[i] >> 4U]);
    text.push_back(hex_digits[random[i] & 0x0fU]);
  }
  return text;
}

std::string random_uuid_v4() {
  UuidBytes random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    // getrandom may return fewer bytes than asked or be interrupted; each pass fills from the
    // offset already reached.
    const ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "Couldn't read the random source");
    }
    filled += static_cast<std::size_t>(got);
  }
  return format_uuid_v4(random);
}

}  // namespace velto::presence
