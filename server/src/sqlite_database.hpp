#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sqlite_query.hpp"

namespace velto::relay {

// One SQLite connection with a cache of prepared statements. Used from one thread at a time.
class SqliteDatabase {
 public:
  explicit SqliteDatabase(const std::string& path);

  void execute(const std::string& sql);  // one or more statements, no parameters
  SqliteQuery query(std::string_view sql);
  [[nodiscard]] std::int64_t last_insert_id() const;
  [[nodiscard]] bool changed_rows() const;  // the last statement changed at least one row

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  std::unique_ptr<sqlite3, Close> db_;  // declared first: the statements go before the connection
  std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalize>, std::less<>> statements_;
};

}  // namespace velto::relay
