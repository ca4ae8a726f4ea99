// PgStore: the order of messages across the nodes of a cluster. Every reader must see a
// conversation's or channel's messages in the order of their ids, which the bus gives only if the
// messages are published in that order. So a node inserts a message only while holding the
// conversation's or channel's lock, and releases it once the bus has the message: another node's
// message there gets a later id, and is published after.
#include <string>
#include <utility>

#include "store/pg_store.hpp"

namespace velto::relay {
namespace {

// Kinds of lock, so that a channel and a conversation never share one.
constexpr std::int32_t channel_order = 1;
constexpr std::int32_t conversation_order = 2;

}  // namespace

void PgStore::keep_order(std::chrono::milliseconds longest_wait) {
  order_wait_ = std::to_string(longest_wait.count()) + "ms";
}

void PgStore::take_order(PgConnection& db, ChannelId channel) {
  take_order_lock(db, channel_order, static_cast<std::uint64_t>(raw(channel)));
}

void PgStore::take_order(PgConnection& db, UserId low, UserId high) {
  constexpr std::uint64_t spread = 1'000'003;
  take_order_lock(db, conversation_order,
                  (static_cast<std::uint64_t>(raw(low)) * spread) + static_cast<std::uint64_t>(raw(high)));
}

// Keys share 32 bits: two conversations or channels that meet there only wait for each other.
// The wait is bounded, so that a node that holds a lock and stops answering fails the messages
// that wait for it instead of holding up every other node.
void PgStore::take_order_lock(PgConnection& db, std::int32_t kind, std::uint64_t key) {
  if (!order_wait_ || &db != batch_connection()) return;
  constexpr std::uint64_t golden = 0x9E3779B97F4A7C15U;
  const auto folded = static_cast<std::int32_t>(static_cast<std::uint32_t>((key * golden) >> 32U));
  db.query("SELECT set_config('lock_timeout', $1, true)", *order_wait_);
  db.query("SELECT pg_advisory_lock($1::integer, $2::integer)", kind, folded);
  const std::scoped_lock lock(orders_mutex_);
  ordered_batches_.insert(&db);
}

bool PgStore::holds_order() const {
  const std::scoped_lock lock(orders_mutex_);
  return !held_orders_.empty();
}

void PgStore::end_order(PgPool::Lease lease, bool committed) {
  std::unique_lock lock(orders_mutex_);
  if (ordered_batches_.erase(lease.get()) == 0) return;
  if (committed) {
    held_orders_.push_back(std::move(lease));
    return;
  }
  lock.unlock();
  try {
    (*lease).query("SELECT pg_advisory_unlock_all()");
  } catch (const std::exception&) {
    // A connection that failed here is dropped by the pool, and its locks with it.
  }
}

void PgStore::release_order() {
  PgPool::Lease lease;
  {
    const std::scoped_lock lock(orders_mutex_);
    if (held_orders_.empty()) return;
    lease = std::move(held_orders_.front());
    held_orders_.pop_front();
  }
  try {
    (*lease).query("SELECT pg_advisory_unlock_all()");
  } catch (const std::exception&) {
    // As above: the pool drops the connection and the server its locks.
  }
}

}  // namespace velto::relay
