/*
 * Validates names, passwords, key material, colours and descriptions sent by clients. Most checks
 * are byte-based. plain_text is shared by usernames and guild names. Base64 checks use libsodium
 * so that only the canonical encoding passes.
 */
#include "handlers/input_rules.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "domain/username.hpp"

namespace velto::relay {
namespace {

// Bytes below 0x20 (tab and line breaks included) and DEL count as control characters.
bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Text passes only if it is non-empty, within the byte limit, has no control characters and has at
// least one character other than a space. So "   " fails but " a" passes.
bool plain_text(std::string_view text, std::size_t max_bytes) {
  return !text.empty() && text.size() <= max_bytes && std::ranges::none_of(text, is_control) &&
         text.find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace

bool valid_username(std::string_view name) {
  return plain_text(name, max_username_bytes) && name.find('@') == std::string_view::npos &&
         unambiguous_username(name);
}

bool valid_password(std::string_view password) {
  // Any byte content is accepted, from 1 to 1024 bytes.
  return !password.empty() && password.size() <= max_password_bytes;
}

bool valid_key_field(std::string_view value) { return value.size() <= max_key_field_bytes; }

bool valid_base64_of(std::string_view text, std::size_t bytes) {
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  // The padded length of `bytes` is fixed. For example, 16 bytes encode to 24 characters, because
  // the macro's 25 counts the terminating NUL. Any other length fails before decoding.
  if (text.size() != sodium_base64_ENCODED_LEN(bytes, variant) - 1) return false;
  std::vector<unsigned char> decoded(bytes);
  std::size_t length = 0;
  const char* end = nullptr;
  // libsodium refuses missing padding and stray bits in the last character, so only the canonical
  // text of `bytes` bytes gets through.
  return sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &length, &end,
                           variant) == 0 &&
         length == bytes && end == text.data() + text.size();
}

// The salt must decode to exactly 16 bytes, and the ops and memory limits must fall inside their
// inclusive ranges.
bool valid_kdf_params(const KdfParams& kdf) {
  return valid_base64_of(kdf.salt, kdf_salt_bytes) && kdf.ops_limit >= min_kdf_ops &&
         kdf.ops_limit <= max_kdf_ops && kdf.mem_limit >= min_kdf_mem && kdf.mem_limit <= max_kdf_mem;
}

bool valid_name(std::string_view name) { return plain_text(name, max_name_bytes); }

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blank = " \t\r\n";
  const auto first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return {};
  // For example, "  ab \n" gives first 2 and last 3, so the result is "ab". Text that is all
  // blanks gives an empty view.
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// An empty description is valid. "é" is two bytes, 0xC3 0xA9, but counts as one character.
bool valid_description(std::string_view description) {
  // Frames are valid UTF-8, so every byte but a continuation byte starts a character.
  const auto characters = std::ranges::count_if(
      description, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; });
  return static_cast<std::size_t>(characters) <= max_description_characters;
}

bool valid_color(std::string_view color) {
  // Both letter cases are accepted, so "#1a2B3c" passes, but three-digit forms such as "#abc" fail
  // on length.
  return color.size() == 7 && color.front() == '#' && std::ranges::all_of(color.substr(1), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace velto::relay
