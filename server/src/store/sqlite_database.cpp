#include "store/sqlite_database.hpp"

#include "store/store_error.hpp"

namespace velto::relay {

SqliteDatabase::SqliteDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(db);  // a failed open still hands back a handle that must be closed
  if (result != SQLITE_OK) {
    throw StoreError("cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
  }
  sqlite3_extended_result_codes(db, 1);
}

void SqliteDatabase::execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message != nullptr ? message : sqlite3_errmsg(db_.get());
    sqlite3_free(message);
    throw StoreError(text);
  }
}

SqliteQuery SqliteDatabase::query(std::string_view sql) {
  auto cached = statements_.find(sql);
  if (cached == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db_.get()));
    }
    cached = statements_.emplace(std::string(sql), statement).first;
  }
  return {db_.get(), cached->second.get()};
}

std::int64_t SqliteDatabase::last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }

bool SqliteDatabase::changed_rows() const { return sqlite3_changes(db_.get()) > 0; }

void SqliteDatabase::on_commit(std::function<void(int log_pages)> hook) {
  commit_hook_ = std::move(hook);
  sqlite3_wal_hook(
      db_.get(),
      [](void* self, sqlite3* /*db*/, const char* /*schema*/, int pages) {
        try {
          static_cast<SqliteDatabase*>(self)->commit_hook_(pages);
        } catch (...) {
          // Nothing may cross SQLite's C frames; the commit itself has succeeded.
        }
        return SQLITE_OK;
      },
      this);
}

bool SqliteDatabase::checkpoint() noexcept {
  return sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
         SQLITE_OK;
}

}  // namespace velto::relay
