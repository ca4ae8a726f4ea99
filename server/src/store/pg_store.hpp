#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include "store/pg_call_scope.hpp"
#include "store/pg_connection.hpp"
#include "store/pg_pool.hpp"
#include "store/store.hpp"

namespace velto::relay {

// The store of a cluster: one PostgreSQL database that every relay node shares, reached through a
// small pool of connections. A call takes a connection for itself, or uses its thread's batch's,
// which is held from begin_batch to its end; each thread has its own batch.
class PgStore final : public Store {
 public:
  // `url`: postgresql://... or postgres://...; the schema is created or upgraded here.
  PgStore(const std::string& url, std::size_t connections);

  void begin_batch() override;
  void commit_batch() override;
  void rollback_batch() override;
  void time_statements(StatementTimer timer) override;
  void ping() override;

  // For a cluster: a message inserted in a batch first takes its conversation's or channel's
  // lock, waiting for it at most `longest_wait`, and holds it past the commit, the batch's
  // connection lent with it, until release_order(). A lock of the session, so that a message's
  // insert, commit and delivery keep every other node's message of the same conversation or
  // channel wholly before or after them (pg_store_order.cpp).
  void keep_order(std::chrono::milliseconds longest_wait);
  [[nodiscard]] bool holds_order() const override;
  void release_order() override;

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
  // Runs `work` on a connection as one atomic call (PgCallScope).
  template <class Work>
  std::invoke_result_t<Work, PgConnection&> call(Work&& work) {
    PgPool::Lease own;
    PgConnection* db = batch_connection();
    if (db == nullptr) {
      own = pool_.acquire();
      db = own.get();
    }
    PgCallScope scope(*db);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, PgConnection&>>) {
      std::forward<Work>(work)(*db);
      scope.commit();
    } else {
      auto result = std::forward<Work>(work)(*db);
      scope.commit();
      return result;
    }
  }
  PgConnection* batch_connection();  // this thread's batch's, or null
  PgPool::Lease take_batch();        // ends this thread's batch, handing back its connection
  // Inside a call, before a message's insert into the channel or the two users' conversation.
  void take_order(PgConnection& db, ChannelId channel);
  void take_order(PgConnection& db, UserId low, UserId high);
  void take_order_lock(PgConnection& db, std::int32_t kind, std::uint64_t key);
  // After the batch's COMMIT or ROLLBACK: keeps its order for release_order, or drops it.
  void end_order(PgPool::Lease lease, bool committed);

  PgPool pool_;
  std::mutex batches_mutex_;
  std::map<std::thread::id, PgPool::Lease> batches_;
  std::optional<std::string> order_wait_;  // lock_timeout for an order lock; none: order not kept
  mutable std::mutex orders_mutex_;
  std::set<const PgConnection*> ordered_batches_;  // batches holding an order lock
  std::deque<PgPool::Lease> held_orders_;          // committed, oldest first
};

}  // namespace velto::relay
