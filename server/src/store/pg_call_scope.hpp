#pragma once
#include "store/pg_connection.hpp"

namespace velto::relay {

// Makes one store call atomic: inside a batch a savepoint, since any failed statement would
// otherwise spoil the whole transaction and with it the other calls of the batch; outside one, a
// transaction of its own. Undone unless committed.
class PgCallScope {
 public:
  explicit PgCallScope(PgConnection& db) : db_(db), nested_(db.in_transaction()) {
    db_.execute(nested_ ? "SAVEPOINT store_call" : "BEGIN");
  }
  PgCallScope(const PgCallScope&) = delete;
  PgCallScope& operator=(const PgCallScope&) = delete;
  PgCallScope(PgCallScope&&) = delete;
  PgCallScope& operator=(PgCallScope&&) = delete;
  ~PgCallScope() {
    if (committed_) return;
    try {
      db_.execute(nested_ ? "ROLLBACK TO store_call; RELEASE store_call" : "ROLLBACK");
    } catch (...) {
      // The error that brought us here is the one to report.
    }
  }

  void commit() {
    db_.execute(nested_ ? "RELEASE store_call" : "COMMIT");
    committed_ = true;
  }

 private:
  PgConnection& db_;
  const bool nested_;
  bool committed_ = false;
};

}  // namespace velto::relay
