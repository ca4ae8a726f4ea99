/*
 * Keeps the relay's accounts, sessions, quotas, direct messages, friendships and guilds in one
 * SQLite database through SqliteDatabase, each public method running one or a few parameterised
 * statements and mapping the rows into record types. Pairs of users are stored with the lower id
 * first (through ordered), so one row serves both directions of a conversation or friendship. The
 * constructor must run first: it prepares the schema and, for a database in write-ahead-log mode,
 * installs a commit hook that asks a SqliteCheckpointer for checkpoints or runs them on the
 * writer. Batch methods wrap many calls in one explicit transaction, and create_guild puts its
 * three writes inside a savepoint released only after all of them.
 */
#include "store/sqlite_store.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "domain/channel_type.hpp"
#include "domain/rank.hpp"
#include "domain/username.hpp"
#include "store/sqlite_savepoint.hpp"
#include "store/sqlite_schema.hpp"
#include "store/store_error.hpp"
#include "store/store_values.hpp"

namespace velto::relay {
namespace {

// A checkpoint is due once the log holds this many pages (SQLite's own default). Far past it, the
// checkpointer has not kept up with a writer that never pauses, and the writer catches up itself.
constexpr int checkpoint_pages = 1000;
// At 10 × 1000 = 10000 pages the commit hook checkpoints on the writing thread instead of only
// asking the checkpointer.
constexpr int writer_checkpoint_pages = 10 * checkpoint_pages;

// Sorts the two ids so a pair of users maps to one (low, high) key whatever order the caller names
// them in; ordered(7, 3) gives (3, 7).
std::pair<UserId, UserId> ordered(UserId one, UserId other) { return std::minmax(one, other); }

// Ranks are stored as text and turned back into Rank by stored_rank.
Rank read_rank(const SqliteQuery& query, int column) { return stored_rank(query.text(column)); }

// Expects the columns in the order id, name, type, position, category_id, as both channel queries
// select them; a null category_id becomes no category.
ChannelRecord read_channel(const SqliteQuery& query) {
  const auto category = query.optional_integer(4);
  return {.id = ChannelId{query.integer(0)},
          .name = query.text(1),
          .type = stored_channel_type(query.text(2)),
          .position = query.integer(3),
          .category = category ? std::optional(CategoryId{*category}) : std::nullopt};
}

// Expects id, name, color, hoist, position in that order; hoist is stored as an integer and any
// nonzero value reads as true.
RoleRecord read_role(const SqliteQuery& query) {
  return {.id = RoleId{query.integer(0)},
          .name = query.text(1),
          .color = query.text(2),
          .hoist = query.integer(3) != 0,
          .position = query.integer(4)};
}

// A version-2 account's params in their three columns, all null for version 1.
struct KdfColumns {
  // The defaults describe a version-1 account: version 1 and three null columns.
  std::int64_t version = 1;
  std::optional<std::string> salt;
  std::optional<std::int64_t> ops;
  std::optional<std::int64_t> mem;
};

// With no params the defaults give version 1 and nulls; with params, version 2 and the salt, ops
// limit and memory limit in column order.
KdfColumns kdf_columns(const std::optional<KdfParams>& kdf) {
  if (!kdf) return {};
  return {2, kdf->salt, kdf->ops_limit, kdf->mem_limit};
}

// Reads auth_version and the three params from `first` on.
std::optional<KdfParams> read_kdf(const SqliteQuery& query, int first) {
  // Any stored version other than 2 reads as no params, so columns first+1 to first+3 are read
  // only for version-2 rows.
  if (query.integer(first) != 2) return std::nullopt;
  return KdfParams{query.text(first + 1), query.integer(first + 2), query.integer(first + 3)};
}

}  // namespace

// Order matters here: the schema and connection settings are prepared before the journal mode is
// read, and the hook is installed only after the checkpointer exists, because the hook
// dereferences checkpointer_.
SqliteStore::SqliteStore(const std::string& path) : db_(path) {
  prepare_sqlite_store(db_);
  const bool logged = [this] {
    auto query = db_.query("PRAGMA journal_mode");
    // A journal mode other than "wal", such as an in-memory database's, leaves the store without a
    // checkpointer or commit hook.
    return query.step() && query.text(0) == "wal";
  }();
  if (!logged) return;  // an in-memory database
  checkpointer_.emplace(path);
  // With the constants above, a commit leaving 1500 log pages only requests a checkpoint from the
  // other thread, while one leaving 12000 checkpoints here before the hook returns.
  db_.on_commit([this](int log_pages) {
    if (log_pages >= writer_checkpoint_pages) {
      db_.checkpoint();
    } else if (log_pages >= checkpoint_pages) {
      checkpointer_->request();
    }
  });
}

// These are plain BEGIN, COMMIT and ROLLBACK statements, so every call between begin and commit
// shares one transaction; SQLite rejects a BEGIN inside an open transaction, so batches cannot
// nest.
void SqliteStore::begin_batch() { db_.query("BEGIN").run(); }
void SqliteStore::commit_batch() { db_.query("COMMIT").run(); }
void SqliteStore::rollback_batch() { db_.query("ROLLBACK").run(); }

void SqliteStore::time_statements(StatementTimer timer) { db_.time_statements(std::move(timer)); }

// Reading sqlite_master touches the database file without depending on any of the store's own
// tables.
void SqliteStore::ping() { db_.query("SELECT count(*) FROM sqlite_master").run(); }

std::optional<UserId> SqliteStore::create_user(const NewUser& user) {
  // ON CONFLICT DO NOTHING turns a clash on a unique column, such as a taken name key, into zero
  // changed rows and so into no id; last_insert_id is read only when a row went in.
  const KdfColumns kdf = kdf_columns(user.kdf);
  db_.query(
         "INSERT INTO users (username, name_key, password_hash, public_key, encrypted_private_key, "
         "key_nonce, auth_version, kdf_salt, kdf_ops, kdf_mem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
         "ON CONFLICT DO NOTHING")
      .bind(user.username, username_key(user.username), user.password_hash, user.public_key,
            user.encrypted_private_key, user.key_nonce, kdf.version, kdf.salt, kdf.ops, kdf.mem)
      .run();
  if (!db_.changed_rows()) return std::nullopt;
  return UserId{db_.last_insert_id()};
}

std::optional<UserRecord> SqliteStore::user_by_name(std::string_view username) {
  auto query = db_.query(
      "SELECT id, username, password_hash, public_key, encrypted_private_key, key_nonce, auth_version, "
      "kdf_salt, kdf_ops, kdf_mem FROM users WHERE username = ?");
  // Matches the exact stored name, not its key, so a name differing only in case finds nothing
  // here.
  if (!query.bind(username).step()) return std::nullopt;
  return UserRecord{.id = UserId{query.integer(0)},
                    .username = query.text(1),
                    .password_hash = query.text(2),
                    .public_key = query.text(3),
                    .encrypted_private_key = query.text(4),
                    .key_nonce = query.text(5),
                    .kdf = read_kdf(query, 6)};
}

// True when either the normalised key or the exact name is already stored, so a new name is
// checked both ways.
bool SqliteStore::username_taken(std::string_view username) {
  return db_.query("SELECT 1 FROM users WHERE name_key = ? OR username = ?")
      .bind(username_key(username), username)
      .step();
}

bool SqliteStore::upgrade_account(UserId user, const AccountUpgrade& upgrade) {
  // The auth_version = 1 condition makes a repeated call, or a call for a version-2 account,
  // change no row and return false.
  db_.query(
         "UPDATE users SET password_hash = ?, auth_version = 2, kdf_salt = ?, kdf_ops = ?, kdf_mem = ?, "
         "encrypted_private_key = ?, key_nonce = ? WHERE id = ? AND auth_version = 1")
      .bind(upgrade.password_hash, upgrade.kdf.salt, upgrade.kdf.ops_limit, upgrade.kdf.mem_limit,
            upgrade.encrypted_private_key, upgrade.key_nonce, user)
      .run();
  return db_.changed_rows();
}

RelaySecret SqliteStore::relay_secret() {
  // A fresh random value is made on each call but kept only when no row with id 1 exists yet;
  // after that the insert is skipped and the stored value is read back and returned in its place.
  RelaySecret secret{};
  randombytes_buf(secret.data(), secret.size());
  db_.query("INSERT INTO relay_secret (id, secret) VALUES (1, ?) ON CONFLICT DO NOTHING").bind(secret).run();
  auto query = db_.query("SELECT secret FROM relay_secret WHERE id = 1");
  const std::string kept = query.step() ? query.text(0) : std::string();
  // Throws StoreError when the row is missing or its length differs from RelaySecret's size,
  // rather than returning a partial secret.
  if (kept.size() != secret.size()) throw StoreError("the relay_secret table holds no secret of 32 bytes");
  std::ranges::copy(kept, secret.begin());
  return secret;
}

void SqliteStore::add_session(const SessionHash& hash, UserId user, std::int64_t now) {
  db_.query("INSERT INTO sessions (token_hash, user_id, last_used) VALUES (?, ?, ?)")
      .bind(hash, user, now)
      .run();
}

std::optional<UserRef> SqliteStore::use_session(const SessionHash& hash, std::int64_t now,
                                                std::int64_t valid_since) {
  // A token last used before valid_since reads as absent and its last_used is left as it was; only
  // a match has last_used moved to now.
  std::optional<UserRef> user;
  {
    auto query = db_.query(
        "SELECT u.id, u.username FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash = ? AND s.last_used >= ?");
    if (!query.bind(hash, valid_since).step()) return std::nullopt;
    user = UserRef{UserId{query.integer(0)}, query.text(1)};
  }
  // The update runs only after the select's block has ended.
  db_.query("UPDATE sessions SET last_used = ? WHERE token_hash = ?").bind(now, hash).run();
  return user;
}

void SqliteStore::delete_sessions_unused_since(std::int64_t before) {
  // A session last used exactly at `before` survives; only strictly older ones are deleted.
  db_.query("DELETE FROM sessions WHERE last_used < ?").bind(before).run();
}

void SqliteStore::delete_session(const SessionHash& hash, UserId user) {
  db_.query("DELETE FROM sessions WHERE token_hash = ? AND user_id = ?").bind(hash, user).run();
}

std::size_t SqliteStore::stored_bytes(UserId user) {
  auto query = db_.query("SELECT stored_bytes FROM users WHERE id = ?");
  // An unknown user reads as 0 bytes.
  return query.bind(user).step() ? as_count(query.integer(0)) : 0;
}

bool SqliteStore::count_message(UserId user, std::int64_t now, std::int64_t window, std::size_t allowed) {
  // Both CASE expressions read the old window_start, so they agree on whether the window expired.
  // With window 60 and allowed 5, a row with window_start 100 and 5 messages at now 170 has 100 +
  // 60 <= 170, so a new window starts with count 1 and start 170; at now 130 the window is still
  // open, the count of 5 fails the WHERE, no row changes and the call returns false.
  db_.query(
         "UPDATE users SET "
         "window_messages = CASE WHEN window_start + ?3 <= ?2 THEN 1 ELSE window_messages + 1 END, "
         "window_start = CASE WHEN window_start + ?3 <= ?2 THEN ?2 ELSE window_start END "
         "WHERE id = ?1 AND (window_start + ?3 <= ?2 OR window_messages < ?4)")
      .bind(user, now, window, as_limit(allowed))
      .run();
  return db_.changed_rows();
}

MessageId SqliteStore::add_direct_message(const NewDirectMessage& message) {
  // Both the sender/recipient and the sorted low/high pair are stored; the pair lets the reads
  // find a conversation whatever its direction.
  const auto [low, high] = ordered(message.sender, message.recipient);
  db_.query(
         "INSERT INTO direct_messages (sender_id, recipient_id, low_user_id, high_user_id, content, "
         "timestamp, "
         "encrypted, nonce, sender_public_key, recipient_public_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(message.sender, message.recipient, low, high, message.content, message.timestamp,
            message.encrypted, message.nonce, message.sender_public_key, message.recipient_public_key)
      .run();
  return MessageId{db_.last_insert_id()};
}

std::vector<DirectMessageRecord> SqliteStore::direct_messages(UserId one, UserId other, std::size_t limit,
                                                              std::optional<MessageId> before) {
  const auto [low, high] = ordered(one, other);
  // The inner query takes the newest `limit` rows below the id from upper_bound(before), newest
  // first, and the outer ORDER BY 1 turns them oldest first: with ids 1 to 10, limit 3 and before
  // 8, it returns 5, 6, 7.
  auto query = db_.query(
      "SELECT * FROM (SELECT m.id, s.username, r.username, m.content, m.timestamp, m.encrypted, m.nonce, "
      "m.sender_public_key, m.recipient_public_key FROM direct_messages m "
      "JOIN users s ON s.id = m.sender_id JOIN users r ON r.id = m.recipient_id "
      "WHERE m.low_user_id = ? AND m.high_user_id = ? AND m.id < ? ORDER BY m.id DESC LIMIT ?) ORDER BY 1");
  query.bind(low, high, upper_bound(before), as_limit(limit));
  std::vector<DirectMessageRecord> messages;
  while (query.step()) {
    // The nonce and both public keys are read as optional text, so a null column becomes no value;
    // encrypted is stored as an integer.
    messages.push_back({.id = MessageId{query.integer(0)},
                        .sender = query.text(1),
                        .recipient = query.text(2),
                        .content = query.text(3),
                        .timestamp = query.integer(4),
                        .encrypted = query.integer(5) != 0,
                        .nonce = query.optional_text(6),
                        .sender_public_key = query.optional_text(7),
                        .recipient_public_key = query.optional_text(8)});
  }
  return messages;
}

std::vector<std::string> SqliteStore::conversation_partners(UserId user) {
  // Each half of the UNION finds partners on one side of the stored low/high pair, with their
  // latest message id; the outer GROUP BY merges the halves, so each partner appears once, ranked
  // by the newest id across both.
  auto query = db_.query(
      "SELECT u.username FROM ("
      "  SELECT high_user_id AS partner, MAX(id) AS last FROM direct_messages WHERE low_user_id = ?1 "
      "  GROUP BY high_user_id"
      "  UNION ALL"
      "  SELECT low_user_id, MAX(id) FROM direct_messages WHERE high_user_id = ?1 GROUP BY low_user_id"
      ") JOIN users u ON u.id = partner GROUP BY partner ORDER BY MAX(last) DESC");
  query.bind(user);
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

// An insert that would break a uniqueness rule on friend_requests is skipped, and the call then
// returns no id.
std::optional<FriendRequestId> SqliteStore::add_friend_request(UserId sender, UserId recipient) {
  db_.query("INSERT INTO friend_requests (sender_id, recipient_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
      .bind(sender, recipient)
      .run();
  if (!db_.changed_rows()) return std::nullopt;
  return FriendRequestId{db_.last_insert_id()};
}

namespace {
// Ends in a space so a WHERE clause can be appended directly; read_friend_request reads the
// columns in this order.
constexpr const char* friend_request_columns =
    "SELECT r.id, s.id, s.username, t.id, t.username FROM friend_requests r "
    "JOIN users s ON s.id = r.sender_id JOIN users t ON t.id = r.recipient_id ";

FriendRequestRecord read_friend_request(const SqliteQuery& query) {
  return {.id = FriendRequestId{query.integer(0)},
          .sender = {UserId{query.integer(1)}, query.text(2)},
          .recipient = {UserId{query.integer(3)}, query.text(4)}};
}
}  // namespace

std::optional<FriendRequestRecord> SqliteStore::friend_request(FriendRequestId id) {
  auto query = db_.query(std::string(friend_request_columns) + "WHERE r.id = ?");
  if (!query.bind(id).step()) return std::nullopt;
  return read_friend_request(query);
}

std::optional<FriendRequestId> SqliteStore::friend_request_between(UserId sender, UserId recipient) {
  auto query = db_.query("SELECT id FROM friend_requests WHERE sender_id = ? AND recipient_id = ?");
  if (!query.bind(sender, recipient).step()) return std::nullopt;
  return FriendRequestId{query.integer(0)};
}

void SqliteStore::delete_friend_request(FriendRequestId id) {
  db_.query("DELETE FROM friend_requests WHERE id = ?").bind(id).run();
}

// Storing the sorted pair makes add_friendship(3, 7) and add_friendship(7, 3) write the same row,
// so whichever runs second returns false.
bool SqliteStore::add_friendship(UserId one, UserId other) {
  const auto [low, high] = ordered(one, other);
  db_.query("INSERT INTO friendships (low_user_id, high_user_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
      .bind(low, high)
      .run();
  return db_.changed_rows();
}

bool SqliteStore::remove_friendship(UserId one, UserId other) {
  const auto [low, high] = ordered(one, other);
  // Returns false when the sorted pair had no row.
  db_.query("DELETE FROM friendships WHERE low_user_id = ? AND high_user_id = ?").bind(low, high).run();
  return db_.changed_rows();
}

bool SqliteStore::are_friends(UserId one, UserId other) {
  const auto [low, high] = ordered(one, other);
  return db_.query("SELECT 1 FROM friendships WHERE low_user_id = ? AND high_user_id = ?")
      .bind(low, high)
      .step();
}

std::vector<UserRef> SqliteStore::friends_of(UserId user) {
  // The CASE picks whichever side of the pair is not the user, so each friend is joined once.
  auto query = db_.query(
      "SELECT u.id, u.username FROM friendships f JOIN users u ON u.id = "
      "CASE WHEN f.low_user_id = ?1 THEN f.high_user_id ELSE f.low_user_id END "
      "WHERE f.low_user_id = ?1 OR f.high_user_id = ?1 ORDER BY u.username");
  query.bind(user);
  std::vector<UserRef> friends;
  while (query.step()) friends.push_back({UserId{query.integer(0)}, query.text(1)});
  return friends;
}

std::vector<FriendRequestRecord> SqliteStore::friend_requests(std::string_view condition, UserId user) {
  // The condition must be a clause with a single placeholder for the user, as the two callers
  // below pass.
  auto query = db_.query(std::string(friend_request_columns).append(condition));
  query.bind(user);
  std::vector<FriendRequestRecord> requests;
  while (query.step()) requests.push_back(read_friend_request(query));
  return requests;
}

std::vector<FriendRequestRecord> SqliteStore::incoming_friend_requests(UserId user) {
  return friend_requests("WHERE r.recipient_id = ? ORDER BY r.id", user);
}

std::vector<FriendRequestRecord> SqliteStore::outgoing_friend_requests(UserId user) {
  return friend_requests("WHERE r.sender_id = ? ORDER BY r.id", user);
}

bool SqliteStore::create_guild(const GuildId& id, std::string_view name, UserId owner,
                               std::string_view first_channel) {
  // The invite code stored is the first 8 characters of the id. A taken id or invite code returns
  // false before the member and channel writes, and the savepoint is released only once all three
  // writes have run.
  SqliteSavepoint savepoint(db_);
  db_.query("INSERT INTO guilds (id, invite_code, name) VALUES (?, ?, ?) ON CONFLICT DO NOTHING")
      .bind(id, std::string_view(id).substr(0, 8), name)
      .run();
  if (!db_.changed_rows()) return false;
  add_member(id, owner, Rank::owner);
  add_channel(id, first_channel, ChannelType::text, std::nullopt);
  savepoint.release();
  return true;
}

std::optional<GuildId> SqliteStore::guild_by_invite_code(std::string_view code) {
  // Codes shorter than 8 characters never match. A longer code must equal the stored invite_code
  // on its first 8 characters and be a prefix of the full id, so "abcdefgh" and "abcdefgh12" both
  // find a guild whose id starts with "abcdefgh12".
  if (code.size() < 8) return std::nullopt;
  auto query = db_.query(
      "SELECT id FROM guilds WHERE invite_code = substr(?1, 1, 8) AND substr(id, 1, length(?1)) = ?1");
  if (!query.bind(code).step()) return std::nullopt;
  return query.text(0);
}

std::optional<GuildRecord> SqliteStore::guild(const GuildId& id) {
  // Four separate queries fill the record, each in its own block; channels, categories and roles
  // come ordered by position, with id breaking ties.
  GuildRecord guild;
  {
    auto query = db_.query("SELECT id, name, description, system_channel_id FROM guilds WHERE id = ?");
    if (!query.bind(id).step()) return std::nullopt;
    guild.id = query.text(0);
    guild.name = query.text(1);
    guild.description = query.text(2);
    if (const auto channel = query.optional_integer(3)) guild.system_channel = ChannelId{*channel};
  }
  {
    auto query = db_.query(
        "SELECT id, name, type, position, category_id FROM channels WHERE guild_id = ? ORDER BY position, "
        "id");
    query.bind(id);
    while (query.step()) guild.channels.push_back(read_channel(query));
  }
  {
    auto query =
        db_.query("SELECT id, name, position FROM categories WHERE guild_id = ? ORDER BY position, id");
    query.bind(id);
    while (query.step()) {
      guild.categories.push_back({CategoryId{query.integer(0)}, query.text(1), query.integer(2)});
    }
  }
  {
    auto query = db_.query(
        "SELECT id, name, color, hoist, position FROM roles WHERE guild_id = ? ORDER BY position, id");
    query.bind(id);
    while (query.step()) guild.roles.push_back(read_role(query));
  }
  return guild;
}

std::vector<GuildRecord> SqliteStore::guilds_of(UserId user) {
  // Ids are collected first and each guild is then read through guild(); an id whose guild row is
  // gone is skipped. Rowid order of guild_members gives the order in which the user joined.
  std::vector<GuildId> ids;
  {
    auto query = db_.query("SELECT guild_id FROM guild_members WHERE user_id = ? ORDER BY rowid");
    query.bind(user);
    while (query.step()) ids.push_back(query.text(0));
  }
  std::vector<GuildRecord> guilds;
  guilds.reserve(ids.size());
  for (const GuildId& id : ids) {
    if (auto record = guild(id)) guilds.push_back(std::move(*record));
  }
  return guilds;
}

bool SqliteStore::update_guild(const GuildId& guild, const GuildSettings& settings) {
  db_.query("UPDATE guilds SET name = ?, description = ?, system_channel_id = ? WHERE id = ?")
      .bind(settings.name, settings.description, settings.system_channel, guild)
      .run();
  // False only when no guild row has this id.
  return db_.changed_rows();
}

std::optional<Rank> SqliteStore::rank_of(const GuildId& guild, UserId user) {
  auto query = db_.query("SELECT rank FROM guild_members WHERE guild_id = ? AND user_id = ?");
  if (!query.bind(guild, user).step()) return std::nullopt;
  return read_rank(query, 0);
}

bool SqliteStore::add_member(const GuildId& guild, UserId user, Rank rank) {
  db_.query("INSERT INTO guild_members (guild_id, user_id, rank) VALUES (?, ?, ?) ON CONFLICT DO NOTHING")
      .bind(guild, user, rank_name(rank))
      .run();
  return db_.changed_rows();
}

// The member's roles go by the foreign key from member_roles.
bool SqliteStore::remove_member(const GuildId& guild, UserId user) {
  db_.query("DELETE FROM guild_members WHERE guild_id = ? AND user_id = ?").bind(guild, user).run();
  return db_.changed_rows();
}

// Nothing is returned, so an update that matches no member passes without notice.
void SqliteStore::set_rank(const GuildId& guild, UserId user, Rank rank) {
  db_.query("UPDATE guild_members SET rank = ? WHERE guild_id = ? AND user_id = ?")
      .bind(rank_name(rank), guild, user)
      .run();
}

std::vector<MemberRecord> SqliteStore::members(const GuildId& guild) {
  std::vector<MemberRecord> members;
  // Maps each member's id to its place in `members`, so the role query can attach roles in one
  // pass; a role row whose user is not among the members is dropped.
  std::map<UserId, std::size_t> index_of;
  {
    auto query = db_.query(
        "SELECT u.id, u.username, m.rank FROM guild_members m JOIN users u ON u.id = m.user_id "
        "WHERE m.guild_id = ? ORDER BY m.rowid");
    query.bind(guild);
    while (query.step()) {
      const UserId id{query.integer(0)};
      index_of.emplace(id, members.size());
      members.push_back({.user = {id, query.text(1)}, .rank = read_rank(query, 2), .roles = {}});
    }
  }
  auto query = db_.query("SELECT user_id, role_id FROM member_roles WHERE guild_id = ? ORDER BY rowid");
  query.bind(guild);
  while (query.step()) {
    const auto member = index_of.find(UserId{query.integer(0)});
    if (member != index_of.end()) members[member->second].roles.push_back(RoleId{query.integer(1)});
  }
  return members;
}

std::vector<UserId> SqliteStore::member_ids(const GuildId& guild) {
  auto query = db_.query("SELECT user_id FROM guild_members WHERE guild_id = ? ORDER BY rowid");
  query.bind(guild);
  std::vector<UserId> ids;
  while (query.step()) ids.push_back(UserId{query.integer(0)});
  return ids;
}

// Each count walks the guild's (or the user's) own index entries, which their caps keep few.
GuildSize SqliteStore::guild_size(const GuildId& guild) {
  auto query = db_.query(
      "SELECT (SELECT COUNT(*) FROM channels WHERE guild_id = ?1), "
      "(SELECT COUNT(*) FROM categories WHERE guild_id = ?1), (SELECT COUNT(*) FROM roles WHERE guild_id = "
      "?1), "
      "(SELECT COUNT(*) FROM guild_members WHERE guild_id = ?1)");
  // An aggregate query always yields one row, so the step's result needs no check.
  query.bind(guild).step();
  return {.channels = as_count(query.integer(0)),
          .categories = as_count(query.integer(1)),
          .roles = as_count(query.integer(2)),
          .members = as_count(query.integer(3))};
}

Memberships SqliteStore::memberships(UserId user) {
  // SUM of the comparison counts owner ranks; COALESCE turns the null SUM of a user with no
  // memberships into 0.
  auto query =
      db_.query("SELECT COUNT(*), COALESCE(SUM(rank = 'owner'), 0) FROM guild_members WHERE user_id = ?");
  query.bind(user).step();
  return {.joined = as_count(query.integer(0)), .owned = as_count(query.integer(1))};
}

ChannelRecord SqliteStore::add_channel(const GuildId& guild, std::string_view name, ChannelType type,
                                       std::optional<CategoryId> category) {
  // The position is one past the guild's highest, or 0 for its first channel: positions 0, 1, 2
  // give 3. The row is then read back by its new id, so the caller gets the stored values.
  db_.query(
         "INSERT INTO channels (guild_id, category_id, name, type, position) "
         "SELECT ?1, ?2, ?3, ?4, COALESCE(MAX(position) + 1, 0) FROM channels WHERE guild_id = ?1")
      .bind(guild, category, name, channel_type_name(type))
      .run();
  auto query = db_.query("SELECT id, name, type, position, category_id FROM channels WHERE id = ?");
  query.bind(db_.last_insert_id()).step();
  return read_channel(query);
}

std::optional<GuildId> SqliteStore::guild_of_channel(ChannelId channel) {
  auto query = db_.query("SELECT guild_id FROM channels WHERE id = ?");
  if (!query.bind(channel).step()) return std::nullopt;
  return query.text(0);
}

CategoryRecord SqliteStore::add_category(const GuildId& guild, std::string_view name) {
  db_.query(
         "INSERT INTO categories (guild_id, name, position) "
         "SELECT ?1, ?2, COALESCE(MAX(position) + 1, 0) FROM categories WHERE guild_id = ?1")
      .bind(guild, name)
      .run();
  // Category positions follow the same rule as channels, starting from 0.
  const CategoryId id{db_.last_insert_id()};
  auto query = db_.query("SELECT position FROM categories WHERE id = ?");
  query.bind(id).step();
  return {id, std::string(name), query.integer(0)};
}

bool SqliteStore::has_category(const GuildId& guild, CategoryId category) {
  return db_.query("SELECT 1 FROM categories WHERE id = ? AND guild_id = ?").bind(category, guild).step();
}

bool SqliteStore::delete_category(const GuildId& guild, CategoryId category) {
  db_.query("DELETE FROM categories WHERE id = ? AND guild_id = ?").bind(category, guild).run();
  return db_.changed_rows();
}

RoleRecord SqliteStore::add_role(const GuildId& guild, std::string_view name, std::string_view color,
                                 bool hoist) {
  // Role positions start at 1, not 0, and each new role goes one above the guild's highest; the
  // record is read back through role(), which must find the row just inserted.
  db_.query(
         "INSERT INTO roles (guild_id, name, color, hoist, position) "
         "SELECT ?1, ?2, ?3, ?4, COALESCE(MAX(position) + 1, 1) FROM roles WHERE guild_id = ?1")
      .bind(guild, name, color, hoist)
      .run();
  return *role(guild, RoleId{db_.last_insert_id()});
}

std::optional<RoleRecord> SqliteStore::role(const GuildId& guild, RoleId role) {
  auto query = db_.query("SELECT id, name, color, hoist, position FROM roles WHERE id = ? AND guild_id = ?");
  if (!query.bind(role, guild).step()) return std::nullopt;
  return read_role(query);
}

std::optional<RoleRecord> SqliteStore::update_role(const GuildId& guild, RoleId role,
                                                   const RoleChange& change) {
  // Name and color are always overwritten; a null hoist or position keeps the stored value through
  // COALESCE. No changed row means no role with this id in this guild, which gives no record.
  db_.query(
         "UPDATE roles SET name = ?, color = ?, hoist = COALESCE(?, hoist), position = COALESCE(?, position) "
         "WHERE id = ? AND guild_id = ?")
      .bind(change.name, change.color, change.hoist, change.position, role, guild)
      .run();
  if (!db_.changed_rows()) return std::nullopt;
  return this->role(guild, role);
}

bool SqliteStore::delete_role(const GuildId& guild, RoleId role) {
  db_.query("DELETE FROM roles WHERE id = ? AND guild_id = ?").bind(role, guild).run();
  return db_.changed_rows();
}

// Reads the whole role only to test whether it exists in this guild.
bool SqliteStore::has_role(const GuildId& guild, RoleId role) { return this->role(guild, role).has_value(); }

bool SqliteStore::add_member_role(const GuildId& guild, UserId user, RoleId role) {
  // The row goes in only when the role belongs to this guild and the user is its member, so false
  // also covers an unknown role or a non-member, not only a role already held.
  db_.query(
         "INSERT INTO member_roles (guild_id, user_id, role_id) SELECT ?1, ?2, ?3 "
         "WHERE EXISTS (SELECT 1 FROM roles WHERE id = ?3 AND guild_id = ?1) "
         "AND EXISTS (SELECT 1 FROM guild_members WHERE guild_id = ?1 AND user_id = ?2) "
         "ON CONFLICT DO NOTHING")
      .bind(guild, user, role)
      .run();
  return db_.changed_rows();
}

bool SqliteStore::remove_member_role(const GuildId& guild, UserId user, RoleId role) {
  db_.query("DELETE FROM member_roles WHERE guild_id = ? AND user_id = ? AND role_id = ?")
      .bind(guild, user, role)
      .run();
  return db_.changed_rows();
}

MessageId SqliteStore::add_guild_message(ChannelId channel, UserId sender, std::string_view content,
                                         std::int64_t timestamp) {
  db_.query("INSERT INTO guild_messages (channel_id, sender_id, content, timestamp) VALUES (?, ?, ?, ?)")
      .bind(channel, sender, content, timestamp)
      .run();
  return MessageId{db_.last_insert_id()};
}

std::vector<GuildMessageRecord> SqliteStore::channel_messages(ChannelId channel, std::size_t limit,
                                                              std::optional<MessageId> before) {
  // Same newest-then-reversed pattern as direct_messages: the newest `limit` rows below the
  // ceiling, returned oldest first.
  auto query = db_.query(
      "SELECT * FROM (SELECT m.id, u.username, m.content, m.timestamp FROM guild_messages m "
      "JOIN users u ON u.id = m.sender_id WHERE m.channel_id = ? AND m.id < ? ORDER BY m.id DESC LIMIT ?) "
      "ORDER BY 1");
  query.bind(channel, upper_bound(before), as_limit(limit));
  std::vector<GuildMessageRecord> messages;
  while (query.step()) {
    messages.push_back({MessageId{query.integer(0)}, query.text(1), query.text(2), query.integer(3)});
  }
  return messages;
}

}  // namespace velto::relay
