#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velto::presence {

// Compact JSON with the members of every object in ascending order of their names.
std::string handshake_payload(std::string_view application_id);
std::string activity_payload(std::int64_t pid, std::string_view nonce);

}  // namespace velto::presence
