// Creates the benchmark's accounts in a fresh relay database, all with one password hashed at
// libsodium's lowest cost: sign-ins then cost the relay next to nothing, so the fan-out figures
// are not buried under a thousand Argon2id checks.
//   velto-relay-seed-accounts DB PASSWORD NAME...
#include <sodium.h>

#include <cstdio>
#include <exception>
#include <span>
#include <string>

#include "core/password_hasher.hpp"
#include "store/sqlite_store.hpp"

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 4) {
    std::fputs("usage: velto-relay-seed-accounts DB PASSWORD NAME...\n", stderr);
    return 2;
  }
  try {
    const velto::relay::PasswordHasher hasher({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    const std::string hash = hasher.hash(args[2]);
    velto::relay::SqliteStore store(args[1]);
    store.begin_batch();
    for (const char* name : args.subspan(3)) {
      if (!store.create_user({name, hash, "", "", ""})) {
        std::fprintf(stderr, "account %s exists already\n", name);
        return 1;
      }
    }
    store.commit_batch();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "seeding failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
