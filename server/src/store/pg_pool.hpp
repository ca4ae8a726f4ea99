#pragma once
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/pg_connection.hpp"
#include "store/statement_timer.hpp"

namespace velto::relay {

// Up to `size` connections to one store, shared by the threads that use it, each lent to one
// caller at a time. A connection that comes back broken (the server restarted, say) is dropped
// together with the idle ones, which are most likely dead too, and new ones are made as needed:
// a restart costs the request that found it, not the relay.
class PgPool {
 public:
  class Lease {
   public:
    Lease() = default;
    Lease(PgPool& pool, std::unique_ptr<PgConnection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease() { give_back(); }

    [[nodiscard]] PgConnection& operator*() const { return *connection_; }
    [[nodiscard]] PgConnection* get() const { return connection_.get(); }

   private:
    void give_back() noexcept;

    PgPool* pool_ = nullptr;
    std::unique_ptr<PgConnection> connection_;
  };

  PgPool(std::string url, std::size_t size);

  Lease acquire();  // waits while all are lent
  // Every connection, made now or later, tells `timer` how long each statement took. Before use.
  void time_statements(StatementTimer timer) { timer_ = std::move(timer); }

 private:
  void give_back(std::unique_ptr<PgConnection> connection) noexcept;

  const std::string url_;
  const std::size_t size_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  std::size_t lent_ = 0;  // connecting included
  StatementTimer timer_;
};

}  // namespace velto::relay
