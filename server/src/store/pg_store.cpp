#include "store/pg_store.hpp"

#include <utility>

#include "store/pg_schema.hpp"
#include "store/store_error.hpp"

namespace velto::relay {

PgStore::PgStore(const std::string& url, std::size_t connections) : pool_(url, connections) {
  const PgPool::Lease lease = pool_.acquire();
  prepare_pg_store(*lease);
}

PgConnection* PgStore::batch_connection() {
  const std::scoped_lock lock(batches_mutex_);
  const auto batch = batches_.find(std::this_thread::get_id());
  return batch == batches_.end() ? nullptr : batch->second.get();
}

void PgStore::begin_batch() {
  if (batch_connection() != nullptr) throw StoreError("a batch is open already");
  PgPool::Lease lease = pool_.acquire();
  (*lease).execute("BEGIN");
  const std::scoped_lock lock(batches_mutex_);
  batches_.emplace(std::this_thread::get_id(), std::move(lease));
}

PgPool::Lease PgStore::take_batch() {
  const std::scoped_lock lock(batches_mutex_);
  const auto batch = batches_.find(std::this_thread::get_id());
  if (batch == batches_.end()) return {};
  PgPool::Lease lease = std::move(batch->second);
  batches_.erase(batch);
  return lease;
}

// The batch is over whatever COMMIT answers: PostgreSQL ends a transaction whose commit fails, and a
// connection lost on the way is dropped by the pool.
void PgStore::commit_batch() {
  PgPool::Lease lease = take_batch();
  if (lease.get() == nullptr) throw StoreError("no batch is open to commit");
  try {
    (*lease).execute("COMMIT");
  } catch (...) {
    end_order(std::move(lease), /*committed=*/false);
    throw;
  }
  end_order(std::move(lease), /*committed=*/true);
}

// Nothing to undo once a failed commit has ended the batch.
void PgStore::time_statements(StatementTimer timer) { pool_.time_statements(std::move(timer)); }

void PgStore::ping() {
  call([](PgConnection& db) { db.query("SELECT 1"); });
}

void PgStore::rollback_batch() {
  PgPool::Lease lease = take_batch();
  if (lease.get() == nullptr) return;
  (*lease).execute("ROLLBACK");
  end_order(std::move(lease), /*committed=*/false);
}

}  // namespace velto::relay
