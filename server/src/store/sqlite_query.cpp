/*
 * Wraps one use of a prepared statement from the caller's cache: it binds parameters, steps
 * through rows and reads columns, and throws StoreError with the connection's message when SQLite
 * fails. step adds the time of each step to took_. The destructor resets the statement for its
 * next use and reports that total once, only if a step ran.
 */
#include "store/sqlite_query.hpp"

#include "store/store_error.hpp"

namespace velto::relay {

SqliteQuery::~SqliteQuery() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  if (timer_ != nullptr && stepped_) (*timer_)(took_);
}

bool SqliteQuery::step() {
  const auto start = std::chrono::steady_clock::now();
  const int result = sqlite3_step(statement_);
  took_ += std::chrono::steady_clock::now() - start;
  stepped_ = true;
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  throw StoreError(sqlite3_errmsg(db_));
}

void SqliteQuery::run() {
  while (step()) {
  }
}

std::int64_t SqliteQuery::integer(int column) const { return sqlite3_column_int64(statement_, column); }

// The size is read after the text pointer because SQLite's text conversion can change the byte
// count; a NULL column gives an empty string.
std::string SqliteQuery::text(int column) const {
  const auto* data = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr) return {};
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::optional<std::string> SqliteQuery::optional_text(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> SqliteQuery::optional_integer(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

void SqliteQuery::bind_integer(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
}

void SqliteQuery::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteQuery::bind_blob(int index, std::span<const unsigned char> value) {
  check(sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

void SqliteQuery::bind_null(int index) { check(sqlite3_bind_null(statement_, index)); }

void SqliteQuery::check(int result) const {
  if (result != SQLITE_OK) throw StoreError(sqlite3_errmsg(db_));
}

}  // namespace velto::relay
