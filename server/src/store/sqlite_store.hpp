/*
 * Declares SqliteStore, the Store implementation over one SqliteDatabase, with one override per
 * Store operation and two private helpers shared by several of them. The constructor prepares the
 * schema and, for a database in write-ahead-log mode, creates the checkpointer and a commit hook
 * that calls into it. Batches, timing and ping act on the same connection as every other call.
 * Calls are meant for one thread at a time, with checkpointing the only work done on another
 * thread.
 */
#pragma once
#include <optional>
#include <string>

#include "store/sqlite_checkpointer.hpp"
#include "store/sqlite_database.hpp"
#include "store/store.hpp"

namespace velto::relay {

// The embedded store: one SQLite file (or ":memory:"), used from one thread at a time. A file's
// log is checkpointed on a thread of the store's own.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path);

  void begin_batch() override;
  void commit_batch() override;
  void rollback_batch() override;
  void time_statements(StatementTimer timer) override;
  void ping() override;

  std::optional<UserId> create_user(const NewUser& user) override;
  std::optional<UserRecord> user_by_name(std::string_view username) override;
  bool username_taken(std::string_view username) override;
  bool upgrade_account(UserId user, const AccountUpgrade& upgrade) override;
  RelaySecret relay_secret() override;

  void add_session(const SessionHash& hash, UserId user, std::int64_t now) override;
  std::optional<UserRef> use_session(const SessionHash& hash, std::int64_t now,
                                     std::int64_t valid_since) override;
  void delete_sessions_unused_since(std::int64_t before) override;
  void delete_session(const SessionHash& hash, UserId user) override;

  std::size_t stored_bytes(UserId user) override;
  bool count_message(UserId user, std::int64_t now, std::int64_t window, std::size_t allowed) override;

  MessageId add_direct_message(const NewDirectMessage& message) override;
  std::vector<DirectMessageRecord> direct_messages(UserId one, UserId other, std::size_t limit,
                                                   std::optional<MessageId> before) override;
  std::vector<std::string> conversation_partners(UserId user) override;

  std::optional<FriendRequestId> add_friend_request(UserId sender, UserId recipient) override;
  std::optional<FriendRequestRecord> friend_request(FriendRequestId id) override;
  std::optional<FriendRequestId> friend_request_between(UserId sender, UserId recipient) override;
  void delete_friend_request(FriendRequestId id) override;
  bool add_friendship(UserId one, UserId other) override;
  bool remove_friendship(UserId one, UserId other) override;
  bool are_friends(UserId one, UserId other) override;
  std::vector<UserRef> friends_of(UserId user) override;
  std::vector<FriendRequestRecord> incoming_friend_requests(UserId user) override;
  std::vector<FriendRequestRecord> outgoing_friend_requests(UserId user) override;

  bool create_guild(const GuildId& id, std::string_view name, UserId owner,
                    std::string_view first_channel) override;
  std::optional<GuildId> guild_by_invite_code(std::string_view code) override;
  std::optional<GuildRecord> guild(const GuildId& id) override;
  std::vector<GuildRecord> guilds_of(UserId user) override;
  bool update_guild(const GuildId& guild, const GuildSettings& settings) override;
  std::optional<Rank> rank_of(const GuildId& guild, UserId user) override;
  bool add_member(const GuildId& guild, UserId user, Rank rank) override;
  bool remove_member(const GuildId& guild, UserId user) override;
  void set_rank(const GuildId& guild, UserId user, Rank rank) override;
  std::vector<MemberRecord> members(const GuildId& guild) override;
  std::vector<UserId> member_ids(const GuildId& guild) override;
  GuildSize guild_size(const GuildId& guild) override;
  Memberships memberships(UserId user) override;

  ChannelRecord add_channel(const GuildId& guild, std::string_view name, ChannelType type,
                            std::optional<CategoryId> category) override;
  std::optional<GuildId> guild_of_channel(ChannelId channel) override;
  CategoryRecord add_category(const GuildId& guild, std::string_view name) override;
  bool has_category(const GuildId& guild, CategoryId category) override;
  bool delete_category(const GuildId& guild, CategoryId category) override;

  RoleRecord add_role(const GuildId& guild, std::string_view name, std::string_view color,
                      bool hoist) override;
  std::optional<RoleRecord> update_role(const GuildId& guild, RoleId role, const RoleChange& change) override;
  bool delete_role(const GuildId& guild, RoleId role) override;
  bool has_role(const GuildId& guild, RoleId role) override;
  bool add_member_role(const GuildId& guild, UserId user, RoleId role) override;
  bool remove_member_role(const GuildId& guild, UserId user, RoleId role) override;

  MessageId add_guild_message(ChannelId channel, UserId sender, std::string_view content,
                              std::int64_t timestamp) override;
  std::vector<GuildMessageRecord> channel_messages(ChannelId channel, std::size_t limit,
                                                   std::optional<MessageId> before) override;

 private:
  // The condition is appended after the shared friend-request select and must carry one
  // placeholder, which is bound to `user`.
  std::vector<FriendRequestRecord> friend_requests(std::string_view condition, UserId user);
  // Finds a role only within the given guild, so a role id from another guild reads as none;
  // add_role, update_role and has_role all go through it.
  std::optional<RoleRecord> role(const GuildId& guild, RoleId role);

  // Declared before checkpointer_, so it is destroyed after it; the commit hook installed on db_
  // calls into checkpointer_, which stays empty for an in-memory database.
  SqliteDatabase db_;
  std::optional<SqliteCheckpointer> checkpointer_;  // for a file, which keeps a write-ahead log
};

}  // namespace velto::relay
