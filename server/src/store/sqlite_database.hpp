#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "store/sqlite_query.hpp"
#include "store/statement_timer.hpp"

namespace velto::relay {

// One SQLite connection with a cache of prepared statements. Used from one thread at a time.
class SqliteDatabase {
 public:
  // Read-only: the file must exist, and is neither created nor changed (its mode included).
  enum class Access { read_write, read_only };

  explicit SqliteDatabase(const std::string& path, Access access = Access::read_write);
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  SqliteDatabase(SqliteDatabase&&) = delete;  // SQLite holds on to `this` for the commit hook
  SqliteDatabase& operator=(SqliteDatabase&&) = delete;
  ~SqliteDatabase() = default;

  void time_statements(StatementTimer timer) { timer_ = std::move(timer); }
  void execute(const std::string& sql);  // one or more statements, no parameters
  SqliteQuery query(std::string_view sql);
  [[nodiscard]] std::int64_t last_insert_id() const;
  [[nodiscard]] bool changed_rows() const;  // the last statement changed at least one row

  // In WAL mode: `hook` runs after each commit with the number of pages in the log, in place of
  // SQLite's own checkpoint after commits.
  void on_commit(std::function<void(int log_pages)> hook);
  // Copies what it can of the log into the database file, waiting for no reader or writer; false
  // when SQLite could not (the log then stays longer until the next checkpoint).
  bool checkpoint() noexcept;
  // Copies this database whole into `destination` with SQLite's online backup, `pages` at a time,
  // inside one read transaction: the copy is one snapshot, and in WAL mode the database's writer
  // goes on meanwhile, never waiting for the copy nor making it start over.
  void copy_into(SqliteDatabase& destination, int pages);

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  std::unique_ptr<sqlite3, Close> db_;  // declared first: the statements go before the connection
  std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalize>, std::less<>> statements_;
  std::function<void(int)> commit_hook_;
  StatementTimer timer_;
};

}  // namespace velto::relay
