// PgStore: accounts, the relay's secret, sessions and quotas.
#include <sodium.h>

#include <algorithm>

#include "domain/username.hpp"
#include "store/pg_store.hpp"
#include "store/pg_store_rows.hpp"
#include "store/store_error.hpp"
#include "store/store_values.hpp"

namespace velto::relay {

// Inserts with ON CONFLICT DO NOTHING, so any conflict yields nullopt instead of an error.
// auth_version becomes 2 when KDF parameters are given and 1 otherwise. For version 1 the salt,
// ops and mem columns are written as NULL.
std::optional<UserId> PgStore::create_user(const NewUser& user) {
  const bool derived = user.kdf.has_value();
  return call([&](PgConnection& db) -> std::optional<UserId> {
    const PgResult rows = db.query(
        "INSERT INTO users (username, name_key, password_hash, public_key, encrypted_private_key, "
        "key_nonce, auth_version, kdf_salt, kdf_ops, kdf_mem) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
        "$10) "
        "ON CONFLICT DO NOTHING RETURNING id",
        user.username, username_key(user.username), user.password_hash, user.public_key,
        user.encrypted_private_key, user.key_nonce, derived ? 2 : 1,
        derived ? std::optional(user.kdf->salt) : std::nullopt,
        derived ? std::optional(user.kdf->ops_limit) : std::nullopt,
        derived ? std::optional(user.kdf->mem_limit) : std::nullopt);
    // No returned row means the conflict path skipped the insert.
    if (rows.rows() == 0) return std::nullopt;
    return UserId{rows.integer(0, 0)};
  });
}

std::optional<UserRecord> PgStore::user_by_name(std::string_view username) {
  return call([&](PgConnection& db) -> std::optional<UserRecord> {
    const PgResult rows = db.query(
        "SELECT id, username, password_hash, public_key, encrypted_private_key, key_nonce, auth_version, "
        "kdf_salt, kdf_ops, kdf_mem FROM users WHERE username = $1",
        username);
    if (rows.rows() == 0) return std::nullopt;
    // read_kdf starts at column 6 (auth_version), so a version 1 account comes back with no kdf.
    return UserRecord{.id = UserId{rows.integer(0, 0)},
                      .username = rows.text(0, 1),
                      .password_hash = rows.text(0, 2),
                      .public_key = rows.text(0, 3),
                      .encrypted_private_key = rows.text(0, 4),
                      .key_nonce = rows.text(0, 5),
                      .kdf = read_kdf(rows, 0, 6)};
  });
}

bool PgStore::username_taken(std::string_view username) {
  return call([&](PgConnection& db) {
    // A name counts as taken if either its username_key form or the exact username matches an
    // existing row.
    return db.query("SELECT 1 FROM users WHERE name_key = $1 OR username = $2", username_key(username),
                    username)
               .rows() > 0;
  });
}

bool PgStore::upgrade_account(UserId user, const AccountUpgrade& upgrade) {
  return call([&](PgConnection& db) {
    // The auth_version = 1 guard makes this a one-way step. An account already at version 2 is
    // left alone, no row changes, and the call returns false.
    return db
        .query(
            "UPDATE users SET password_hash = $1, auth_version = 2, kdf_salt = $2, kdf_ops = $3, kdf_mem = "
            "$4, "
            "encrypted_private_key = $5, key_nonce = $6 WHERE id = $7 AND auth_version = 1",
            upgrade.password_hash, upgrade.kdf.salt, upgrade.kdf.ops_limit, upgrade.kdf.mem_limit,
            upgrade.encrypted_private_key, upgrade.key_nonce, user)
        .changed_rows();
  });
}

RelaySecret PgStore::relay_secret() {
  // Each call offers fresh random bytes, but ON CONFLICT DO NOTHING keeps whatever row 1 already
  // holds. Only the first successful call stores its bytes; every later call reads back the stored
  // secret.
  RelaySecret secret{};
  randombytes_buf(secret.data(), secret.size());
  const std::string kept = call([&](PgConnection& db) {
    db.query("INSERT INTO relay_secret (id, secret) VALUES (1, $1) ON CONFLICT DO NOTHING", secret);
    const PgResult rows = db.query("SELECT secret FROM relay_secret WHERE id = 1");
    return rows.rows() > 0 ? rows.text(0, 0) : std::string();
  });
  // A missing row or a stored value of another length throws rather than returning a partly filled
  // secret.
  if (kept.size() != secret.size()) throw StoreError("the relay_secret table holds no secret of 32 bytes");
  std::ranges::copy(kept, secret.begin());
  return secret;
}

void PgStore::add_session(const SessionHash& hash, UserId user, std::int64_t now) {
  call([&](PgConnection& db) {
    db.query("INSERT INTO sessions (token_hash, user_id, last_used) VALUES ($1, $2, $3)", hash, user, now);
  });
}

std::optional<UserRef> PgStore::use_session(const SessionHash& hash, std::int64_t now,
                                            std::int64_t valid_since) {
  return call([&](PgConnection& db) -> std::optional<UserRef> {
    // The UPDATE both refreshes last_used and performs the lookup. An unknown hash, or a session
    // last used before valid_since, matches nothing and yields nullopt. Example: valid_since 1000
    // and last_used 999 give no row.
    const PgResult rows = db.query(
        "UPDATE sessions s SET last_used = $2 FROM users u "
        "WHERE s.token_hash = $1 AND s.last_used >= $3 AND u.id = s.user_id RETURNING u.id, u.username",
        hash, now, valid_since);
    if (rows.rows() == 0) return std::nullopt;
    return UserRef{UserId{rows.integer(0, 0)}, rows.text(0, 1)};
  });
}

void PgStore::delete_sessions_unused_since(std::int64_t before) {
  // The comparison is strict, so a session last used exactly at before is kept.
  call([&](PgConnection& db) { db.query("DELETE FROM sessions WHERE last_used < $1", before); });
}

void PgStore::delete_session(const SessionHash& hash, UserId user) {
  call([&](PgConnection& db) {
    // Requiring user_id as well means a hash deletes nothing unless it belongs to that user.
    db.query("DELETE FROM sessions WHERE token_hash = $1 AND user_id = $2", hash, user);
  });
}

std::size_t PgStore::stored_bytes(UserId user) {
  return call([&](PgConnection& db) {
    const PgResult rows = db.query("SELECT stored_bytes FROM users WHERE id = $1", user);
    // An unknown user reads as 0 bytes rather than raising an error.
    return rows.rows() > 0 ? as_count(rows.integer(0, 0)) : std::size_t{0};
  });
}

bool PgStore::count_message(UserId user, std::int64_t now, std::int64_t window, std::size_t allowed) {
  return call([&](PgConnection& db) {
    // This is a fixed-window limit done in one UPDATE, and both CASEs see the old window_start.
    // When window_start + window <= now, the window restarts at now with a count of 1. Otherwise
    // the count rises only while it is below allowed, and a refused message changes no row, so the
    // result is false. Example: window 60, start 100, allowed 3, count 3. At now 150 the message
    // is refused; at now 160 the window restarts and the message is counted.
    return db
        .query(
            "UPDATE users SET "
            "window_messages = CASE WHEN window_start + $3 <= $2 THEN 1 ELSE window_messages + 1 END, "
            "window_start = CASE WHEN window_start + $3 <= $2 THEN $2 ELSE window_start END "
            "WHERE id = $1 AND (window_start + $3 <= $2 OR window_messages < $4)",
            user, now, window, as_limit(allowed))
        .changed_rows();
  });
}

}  // namespace velto::relay
