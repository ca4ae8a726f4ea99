#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/ids.hpp"
#include "domain/records.hpp"
#include "store/statement_timer.hpp"

namespace velto::relay {

struct RoleChange {
  std::string name;
  std::string color;
  std::optional<bool> hoist;             // absent: unchanged
  std::optional<std::int64_t> position;  // absent: unchanged
};

// Everything the relay keeps. Each call is atomic on its own. Calls between begin_batch and
// commit_batch become durable together at commit (group commit); the relay delivers nothing that
// depends on a batch before the batch is committed. The SQLite store is the embedded default;
// every implementation must pass the store contract suite.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  Store(Store&&) = delete;
  Store& operator=(Store&&) = delete;
  virtual ~Store() = default;

  virtual void begin_batch() = 0;
  virtual void commit_batch() = 0;
  virtual void rollback_batch() = 0;

  // Set before the store is used from other threads.
  virtual void time_statements(StatementTimer timer) = 0;
  // A trivial query that reads the store: throws StoreError when the store does not answer.
  virtual void ping() = 0;

  // A store shared by several relays may keep other writers out of a conversation or channel from
  // a message's insert until that message's deliveries have their place in the bus's order, so
  // that every reader sees messages in the order of their ids. After a commit, holds_order() says
  // whether the batch holds such an order; the relay calls release_order() once its deliveries
  // are handed on. Orders are released in the order their batches committed.
  [[nodiscard]] virtual bool holds_order() const { return false; }
  virtual void release_order() {}

  // Accounts. User names are unique by their key (username_key: without case, NFC); an account is
  // found by its exact name.
  virtual std::optional<UserId> create_user(const NewUser& user) = 0;  // none: the name is taken
  virtual std::optional<UserRecord> user_by_name(std::string_view username) = 0;
  virtual bool username_taken(std::string_view username) = 0;  // by an account of the same key
  // Moves a version-1 account to version 2 at once; false, changing nothing, for any other account.
  virtual bool upgrade_account(UserId user, const AccountUpgrade& upgrade) = 0;
  // Made at random on first use and the same ever after, across restarts.
  virtual RelaySecret relay_secret() = 0;

  // Session tokens, kept as their hashes with the time each was last used (seconds since the epoch).
  virtual void add_session(const SessionHash& hash, UserId user, std::int64_t now) = 0;
  // The token's user when it was last used at `valid_since` or later; its last use becomes `now`.
  virtual std::optional<UserRef> use_session(const SessionHash& hash, std::int64_t now,
                                             std::int64_t valid_since) = 0;
  virtual void delete_sessions_unused_since(std::int64_t before) = 0;     // last used before `before`
  virtual void delete_session(const SessionHash& hash, UserId user) = 0;  // only if it is `user`'s

  // Quotas. What the messages a user sent take (their text and key fields), as a running total.
  virtual std::size_t stored_bytes(UserId user) = 0;
  // Counts one message in the user's window of `window` seconds, a new window starting at `now`
  // once the last has passed; false, counting nothing, when `allowed` were sent in it already.
  virtual bool count_message(UserId user, std::int64_t now, std::int64_t window, std::size_t allowed) = 0;

  // Direct messages.
  virtual MessageId add_direct_message(const NewDirectMessage& message) = 0;
  // The newest `limit` messages between the two users, oldest first; with `before`, the newest of
  // those older than that message.
  virtual std::vector<DirectMessageRecord> direct_messages(UserId one, UserId other, std::size_t limit,
                                                           std::optional<MessageId> before) = 0;
  // The names of everyone the user has exchanged messages with, most recent exchange first.
  virtual std::vector<std::string> conversation_partners(UserId user) = 0;

  // Friends. A friendship has no direction; a request goes from sender to recipient.
  virtual std::optional<FriendRequestId> add_friend_request(UserId sender,
                                                            UserId recipient) = 0;  // none: exists
  virtual std::optional<FriendRequestRecord> friend_request(FriendRequestId id) = 0;
  virtual std::optional<FriendRequestId> friend_request_between(UserId sender, UserId recipient) = 0;
  virtual void delete_friend_request(FriendRequestId id) = 0;
  virtual bool add_friendship(UserId one, UserId other) = 0;     // false: already friends
  virtual bool remove_friendship(UserId one, UserId other) = 0;  // false: were not friends
  virtual bool are_friends(UserId one, UserId other) = 0;
  virtual std::vector<UserRef> friends_of(UserId user) = 0;                            // by name
  virtual std::vector<FriendRequestRecord> incoming_friend_requests(UserId user) = 0;  // oldest first
  virtual std::vector<FriendRequestRecord> outgoing_friend_requests(UserId user) = 0;  // oldest first

  // Guilds. The first 8 characters of a guild id are unique among guilds (the invite code).
  // Creating one also makes its first text channel and its owner.
  virtual bool create_guild(const GuildId& id, std::string_view name, UserId owner,
                            std::string_view first_channel) = 0;  // false: the invite code is taken
  virtual std::optional<GuildId> guild_by_invite_code(std::string_view code) = 0;
  virtual std::optional<GuildRecord> guild(const GuildId& id) = 0;
  virtual std::vector<GuildRecord> guilds_of(UserId user) = 0;  // in the order the user joined them
  virtual bool update_guild(const GuildId& guild, const GuildSettings& settings) = 0;  // false: no such guild
  virtual std::optional<Rank> rank_of(const GuildId& guild, UserId user) = 0;          // none: not a member
  virtual bool add_member(const GuildId& guild, UserId user, Rank rank) = 0;  // false: already a member
  // Takes the member's roles in the guild with them.
  virtual bool remove_member(const GuildId& guild, UserId user) = 0;  // false: was not a member
  // Ranks other than owner are given by the operator; no request changes them.
  virtual void set_rank(const GuildId& guild, UserId user, Rank rank) = 0;
  virtual std::vector<MemberRecord> members(const GuildId& guild) = 0;  // in the order they joined
  virtual std::vector<UserId> member_ids(const GuildId& guild) = 0;
  virtual GuildSize guild_size(const GuildId& guild) = 0;  // all zero: no such guild
  virtual Memberships memberships(UserId user) = 0;

  // Channels go after the guild's last one; a deleted category leaves its channels uncategorised.
  virtual ChannelRecord add_channel(const GuildId& guild, std::string_view name, ChannelType type,
                                    std::optional<CategoryId> category) = 0;
  virtual std::optional<GuildId> guild_of_channel(ChannelId channel) = 0;
  virtual CategoryRecord add_category(const GuildId& guild, std::string_view name) = 0;
  virtual bool has_category(const GuildId& guild, CategoryId category) = 0;
  virtual bool delete_category(const GuildId& guild, CategoryId category) = 0;  // false: no such category

  // A new role ranks above the guild's existing ones; deleting one takes it from every member.
  virtual RoleRecord add_role(const GuildId& guild, std::string_view name, std::string_view color,
                              bool hoist) = 0;
  virtual std::optional<RoleRecord> update_role(const GuildId& guild, RoleId role,
                                                const RoleChange& change) = 0;
  virtual bool delete_role(const GuildId& guild, RoleId role) = 0;  // false: no such role
  virtual bool has_role(const GuildId& guild, RoleId role) = 0;
  virtual bool add_member_role(const GuildId& guild, UserId user, RoleId role) = 0;     // false: already held
  virtual bool remove_member_role(const GuildId& guild, UserId user, RoleId role) = 0;  // false: not held

  virtual MessageId add_guild_message(ChannelId channel, UserId sender, std::string_view content,
                                      std::int64_t timestamp) = 0;
  // The newest `limit` messages of the channel, oldest first; with `before`, the newest of those
  // older than that message.
  virtual std::vector<GuildMessageRecord> channel_messages(ChannelId channel, std::size_t limit,
                                                           std::optional<MessageId> before) = 0;
};

}  // namespace velto::relay
