#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/kdf_params.hpp"

namespace velto::relay {

// What the relay accepts as names and values from clients. Frames are checked UTF-8 already.
inline constexpr std::size_t max_username_bytes = 32;
inline constexpr std::size_t max_password_bytes = 1024;
inline constexpr std::size_t max_key_field_bytes = 256;
inline constexpr std::size_t max_name_bytes = 100;  // guild, channel, category and role names
inline constexpr std::size_t max_description_characters = 1024;

// Not blank, no "@" (clients read a sender's name up to the first "@"), and nothing that lets it
// pass for another name (unambiguous_username).
bool valid_username(std::string_view name);
bool valid_password(std::string_view password);
bool valid_key_field(std::string_view value);
// Accounts of version 2: the sizes of what the client derives and wraps, and the Argon2id limits
// the relay keeps for it (ops 1..16, memory 8 KiB..1 GiB).
inline constexpr std::size_t auth_key_bytes = 32;
inline constexpr std::size_t kdf_salt_bytes = 16;
inline constexpr std::size_t public_key_bytes = 32;
inline constexpr std::size_t wrapped_key_bytes = 48;
inline constexpr std::size_t key_nonce_bytes = 24;
inline constexpr std::int64_t min_kdf_ops = 1;
inline constexpr std::int64_t max_kdf_ops = 16;
inline constexpr std::int64_t min_kdf_mem = std::int64_t{8} * 1024;
inline constexpr std::int64_t max_kdf_mem = std::int64_t{1024} * 1024 * 1024;

// Standard Base64 with padding, in its one canonical spelling, of exactly `bytes` bytes.
bool valid_base64_of(std::string_view text, std::size_t bytes);
bool valid_kdf_params(const KdfParams& kdf);
// Guild, channel, category and role names: not blank, no control characters.
bool valid_name(std::string_view name);
// Without the spaces, tabs and line breaks at either end.
std::string_view trimmed(std::string_view text);
// A guild's description: any text, empty included, of at most 1024 characters (not bytes).
bool valid_description(std::string_view description);
// "#" and six hexadecimal digits, as every client draws it.
bool valid_color(std::string_view color);

}  // namespace velto::relay
