#pragma once
#include "domain/ids.hpp"

namespace velto::relay {

// A fresh random guild id of ASCII letters and digits; its first 8 characters are the invite code,
// so they are what must be hard to guess.
GuildId random_guild_id();

}  // namespace velto::relay
