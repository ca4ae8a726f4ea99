/*
 * Builds a 16-character id, drawing each character uniformly from 62 letters and digits with
 * libsodium's randombytes_uniform.
 */
#include "domain/guild_id.hpp"

#include <sodium.h>

#include <string_view>

namespace velto::relay {

GuildId random_guild_id() {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t length = 16;
  GuildId id(length, ' ');
  for (char& c : id) c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  return id;
}

}  // namespace velto::relay
