#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace velto::presence {

using UuidBytes = std::array<std::uint8_t, 16>;

// Stamps the version-4 and RFC 4122 variant bits onto random bytes; lower-case 8-4-4-4-12 form.
std::string format_uuid_v4(UuidBytes random);

// A fresh version-4 UUID from the kernel's random source.
std::string random_uuid_v4();

}  // namespace velto::presence
