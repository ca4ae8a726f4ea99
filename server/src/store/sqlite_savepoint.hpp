#pragma once
#include "store/sqlite_database.hpp"

namespace velto::relay {

// Makes a store call of several statements atomic, inside a batch or on its own: undone unless
// released.
class SqliteSavepoint {
 public:
  explicit SqliteSavepoint(SqliteDatabase& db) : db_(db) { db_.query("SAVEPOINT store_call").run(); }
  SqliteSavepoint(const SqliteSavepoint&) = delete;
  SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;
  SqliteSavepoint(SqliteSavepoint&&) = delete;
  SqliteSavepoint& operator=(SqliteSavepoint&&) = delete;
  ~SqliteSavepoint() {
    if (released_) return;
    try {
      db_.query("ROLLBACK TO store_call").run();
      db_.query("RELEASE store_call").run();
    } catch (...) {
      // The error that brought us here is the one to report.
    }
  }

  void release() {
    db_.query("RELEASE store_call").run();
    released_ = true;
  }

 private:
  SqliteDatabase& db_;
  bool released_ = false;
};

}  // namespace velto::relay
