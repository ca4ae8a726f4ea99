#include "store/sqlite_schema.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "domain/username.hpp"
#include "store/store_error.hpp"

namespace velto::relay {
namespace {

// Pairs of users (a conversation, a friendship) are kept smaller id first, so one index finds them
// from either side. Join order (members, their roles) is the rowid order.
constexpr const char* first_schema = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  public_key TEXT NOT NULL,
  encrypted_private_key TEXT NOT NULL,
  key_nonce TEXT NOT NULL
);
CREATE TABLE direct_messages (
  id INTEGER PRIMARY KEY,
  sender_id INTEGER NOT NULL REFERENCES users(id),
  recipient_id INTEGER NOT NULL REFERENCES users(id),
  low_user_id INTEGER NOT NULL,
  high_user_id INTEGER NOT NULL,
  content TEXT NOT NULL,
  timestamp INTEGER NOT NULL,
  encrypted INTEGER NOT NULL,
  nonce TEXT,
  sender_public_key TEXT,
  recipient_public_key TEXT
);
CREATE INDEX direct_messages_by_pair ON direct_messages(low_user_id, high_user_id, id);
CREATE INDEX direct_messages_by_high_user ON direct_messages(high_user_id, id);
CREATE TABLE friend_requests (
  id INTEGER PRIMARY KEY,
  sender_id INTEGER NOT NULL REFERENCES users(id),
  recipient_id INTEGER NOT NULL REFERENCES users(id),
  UNIQUE (sender_id, recipient_id)
);
CREATE INDEX friend_requests_by_recipient ON friend_requests(recipient_id);
CREATE TABLE friendships (
  low_user_id INTEGER NOT NULL REFERENCES users(id),
  high_user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (low_user_id, high_user_id),
  CHECK (low_user_id < high_user_id)
) WITHOUT ROWID;
CREATE INDEX friendships_by_high_user ON friendships(high_user_id);
CREATE TABLE guilds (
  id TEXT PRIMARY KEY,
  invite_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE guild_members (
  guild_id TEXT NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  rank TEXT NOT NULL CHECK (rank IN ('owner', 'admin', 'moderator', 'member')),
  PRIMARY KEY (guild_id, user_id)
);
CREATE INDEX guild_members_by_user ON guild_members(user_id);
CREATE TABLE categories (
  id INTEGER PRIMARY KEY,
  guild_id TEXT NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL
);
CREATE INDEX categories_by_guild ON categories(guild_id);
CREATE TABLE channels (
  id INTEGER PRIMARY KEY,
  guild_id TEXT NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('text', 'voice')),
  position INTEGER NOT NULL
);
CREATE INDEX channels_by_guild ON channels(guild_id);
CREATE INDEX channels_by_category ON channels(category_id);
CREATE TABLE roles (
  id INTEGER PRIMARY KEY,
  guild_id TEXT NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  hoist INTEGER NOT NULL,
  position INTEGER NOT NULL
);
CREATE INDEX roles_by_guild ON roles(guild_id);
CREATE TABLE member_roles (
  guild_id TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  PRIMARY KEY (guild_id, user_id, role_id),
  FOREIGN KEY (guild_id, user_id) REFERENCES guild_members(guild_id, user_id) ON DELETE CASCADE
);
CREATE INDEX member_roles_by_role ON member_roles(role_id);
CREATE TABLE guild_messages (
  id INTEGER PRIMARY KEY,
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  sender_id INTEGER NOT NULL REFERENCES users(id),
  content TEXT NOT NULL,
  timestamp INTEGER NOT NULL
);
CREATE INDEX guild_messages_by_channel ON guild_messages(channel_id, id);
)sql";

// Session tokens by their hash; the index on last use finds the expired ones to prune.
constexpr const char* sessions = R"sql(
CREATE TABLE sessions (
  token_hash BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  last_used INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_by_last_use ON sessions(last_used);
)sql";

// Accounts that sign in with a derived key (version 2) keep its params; every account before this
// step sent its password, so it is version 1. The relay's secret is one row, made on first use.
constexpr const char* derived_key_accounts = R"sql(
ALTER TABLE users ADD COLUMN auth_version INTEGER NOT NULL DEFAULT 1 CHECK (auth_version IN (1, 2));
ALTER TABLE users ADD COLUMN kdf_salt TEXT;
ALTER TABLE users ADD COLUMN kdf_ops INTEGER;
ALTER TABLE users ADD COLUMN kdf_mem INTEGER
  CHECK ((auth_version = 2) = (kdf_salt IS NOT NULL AND kdf_ops IS NOT NULL AND kdf_mem IS NOT NULL));
CREATE TABLE relay_secret (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  secret BLOB NOT NULL CHECK (length(secret) = 32)
);
)sql";

// Guild settings: a description, and the text channel the guild's own notices go to (none when
// disabled, or once that channel is gone).
constexpr const char* guild_settings = R"sql(
ALTER TABLE guilds ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE guilds ADD COLUMN system_channel_id INTEGER REFERENCES channels(id) ON DELETE SET NULL;
)sql";

// Quotas: what each user's messages take, kept as a running total by triggers (so a cascade
// counts too), and the user's current window of messages sent. An existing database is counted
// once, here, in one pass over each message table.
constexpr const char* quotas = R"sql(
ALTER TABLE users ADD COLUMN stored_bytes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN window_start INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN window_messages INTEGER NOT NULL DEFAULT 0;
UPDATE users SET stored_bytes = totals.bytes FROM (
  SELECT sender_id, SUM(bytes) AS bytes FROM (
    SELECT sender_id, length(CAST(content AS BLOB)) + COALESCE(length(CAST(nonce AS BLOB)), 0) +
      COALESCE(length(CAST(sender_public_key AS BLOB)), 0) +
      COALESCE(length(CAST(recipient_public_key AS BLOB)), 0) AS bytes FROM direct_messages
    UNION ALL SELECT sender_id, length(CAST(content AS BLOB)) FROM guild_messages)
  GROUP BY sender_id) AS totals WHERE users.id = totals.sender_id;
CREATE TRIGGER direct_message_stored AFTER INSERT ON direct_messages BEGIN
  UPDATE users SET stored_bytes = stored_bytes + length(CAST(NEW.content AS BLOB)) +
    COALESCE(length(CAST(NEW.nonce AS BLOB)), 0) + COALESCE(length(CAST(NEW.sender_public_key AS BLOB)), 0) +
    COALESCE(length(CAST(NEW.recipient_public_key AS BLOB)), 0) WHERE id = NEW.sender_id;
END;
CREATE TRIGGER direct_message_removed AFTER DELETE ON direct_messages BEGIN
  UPDATE users SET stored_bytes = stored_bytes - length(CAST(OLD.content AS BLOB)) -
    COALESCE(length(CAST(OLD.nonce AS BLOB)), 0) - COALESCE(length(CAST(OLD.sender_public_key AS BLOB)), 0) -
    COALESCE(length(CAST(OLD.recipient_public_key AS BLOB)), 0) WHERE id = OLD.sender_id;
END;
CREATE TRIGGER guild_message_stored AFTER INSERT ON guild_messages BEGIN
  UPDATE users SET stored_bytes = stored_bytes + length(CAST(NEW.content AS BLOB)) WHERE id = NEW.sender_id;
END;
CREATE TRIGGER guild_message_removed AFTER DELETE ON guild_messages BEGIN
  UPDATE users SET stored_bytes = stored_bytes - length(CAST(OLD.content AS BLOB)) WHERE id = OLD.sender_id;
END;
)sql";

// User names are unique by their key (see username_key), which only the relay can compute: the
// column comes here and its values right after, in prepare_sqlite_store.
constexpr const char* username_keys = R"sql(
ALTER TABLE users ADD COLUMN name_key TEXT;
CREATE UNIQUE INDEX users_by_name_key ON users(name_key);
)sql";

// Step i takes a database from version i to version i + 1 (0: a new, empty file). A file from an
// older relay gets the steps it has not had, in one transaction.
constexpr std::array upgrades = {first_schema,   sessions, derived_key_accounts,
                                 guild_settings, quotas,   username_keys};
constexpr auto schema_version = static_cast<std::int64_t>(upgrades.size());

// In id order, so of two existing names that fold together the older gets the key. The newer keeps
// none: it still signs in by its exact name, and the older one's key keeps both from being taken.
void fill_username_keys(SqliteDatabase& db) {
  std::vector<std::pair<std::int64_t, std::string>> unkeyed;
  {
    auto query = db.query("SELECT id, username FROM users WHERE name_key IS NULL ORDER BY id");
    while (query.step()) unkeyed.emplace_back(query.integer(0), query.text(1));
  }
  for (const auto& [id, name] : unkeyed) {
    db.query("UPDATE OR IGNORE users SET name_key = ? WHERE id = ?").bind(username_key(name), id).run();
  }
}

}  // namespace

std::int64_t newest_sqlite_schema_version() { return schema_version; }

void prepare_sqlite_store(SqliteDatabase& db) {
  // WAL lets readers and the writer proceed together and makes each commit one append to the log.
  // synchronous=NORMAL: a commit has reached the operating system (write(2) to the log) before
  // COMMIT returns, and the relay fans a message out only after its commit, so a message anyone
  // received survives the relay being killed (kill -9) or crashing. What NORMAL gives up against
  // FULL is the last commits before a power loss or kernel crash (never the file's integrity); FULL
  // would add an fsync to every commit.
  db.execute(
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
      "PRAGMA busy_timeout = 5000;");
  const std::int64_t version = [&db] {
    auto query = db.query("PRAGMA user_version");
    return query.step() ? query.integer(0) : 0;
  }();
  if (version == schema_version) return;
  if (version < 0 || version > schema_version) {
    throw StoreError("the database has schema version " + std::to_string(version) + "; this relay knows " +
                     std::to_string(schema_version));
  }
  std::string upgrade = "BEGIN;";
  for (auto step = static_cast<std::size_t>(version); step < upgrades.size(); ++step)
    upgrade += upgrades.at(step);
  db.execute(upgrade + "PRAGMA user_version = " + std::to_string(schema_version) + ";");
  fill_username_keys(db);
  db.execute("COMMIT;");
}

}  // namespace velto::relay
