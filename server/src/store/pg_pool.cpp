/*
 * Lends pooled connections. acquire waits on returned_ until an idle connection exists or fewer
 * than size_ are out, then reuses an idle one or connects anew outside the lock. A Lease hands its
 * connection back through give_back when it is destroyed or assigned over.
 */
#include "store/pg_pool.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {

PgPool::Lease& PgPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::exchange(other.pool_, nullptr);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

void PgPool::Lease::give_back() noexcept {
  if (pool_ != nullptr && connection_) pool_->give_back(std::move(connection_));
  pool_ = nullptr;
}

PgPool::PgPool(std::string url, std::size_t size)
    : url_(std::move(url)), size_(std::max<std::size_t>(size, 1)) {}

PgPool::Lease PgPool::acquire() {
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || lent_ < size_; });
    // Counted before connecting, so connections still being made count toward size_.
    ++lent_;
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return {*this, std::move(connection)};
    }
  }
  try {
    return {*this, std::make_unique<PgConnection>(url_, &timer_)};
  } catch (...) {
    const std::scoped_lock lock(mutex_);
    --lent_;
    returned_.notify_one();
    throw;
  }
}

void PgPool::give_back(std::unique_ptr<PgConnection> connection) noexcept {
  std::vector<std::unique_ptr<PgConnection>> dropped;
  {
    const std::scoped_lock lock(mutex_);
    --lent_;
    if (connection->broken()) {
      // The dropped connections are destroyed only after the lock is released, when the function
      // returns.
      dropped = std::exchange(idle_, {});
    } else if (connection->idle()) {
      idle_.push_back(std::move(connection));
    }
    // A connection left inside a transaction (a failed commit's) cannot be trusted: it goes.
  }
  returned_.notify_all();
}

}  // namespace velto::relay
