#pragma once
#include <cstddef>
#include <string_view>

namespace velto::relay {

// What the relay accepts as names and values from clients. Frames are checked UTF-8 already.
inline constexpr std::size_t max_username_bytes = 32;
inline constexpr std::size_t max_password_bytes = 1024;
inline constexpr std::size_t max_key_field_bytes = 256;
inline constexpr std::size_t max_name_bytes = 100;  // guild, channel, category and role names

// Not blank, no control characters, and no "@": clients read a sender's name up to the first "@".
bool valid_username(std::string_view name);
bool valid_password(std::string_view password);
bool valid_key_field(std::string_view value);
// Guild, channel, category and role names: not blank, no control characters.
bool valid_name(std::string_view name);
// "#" and six hexadecimal digits, as every client draws it.
bool valid_color(std::string_view color);

}  // namespace velto::relay
