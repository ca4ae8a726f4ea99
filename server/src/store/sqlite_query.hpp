#pragma once
#include <sqlite3.h>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "store/statement_timer.hpp"

namespace velto::relay {

// Bound as a BLOB rather than as text.
template <class Value>
concept Bytes = std::ranges::contiguous_range<Value> && std::same_as < std::ranges::range_value_t<Value>,
unsigned char > ;

// One use of a cached prepared statement: bind, step, read columns. Resets the statement and
// clears its bindings when it goes, so the cache can hand it out again, and tells `timer`, if any,
// how long its steps took together.
class SqliteQuery {
 public:
  SqliteQuery(sqlite3* db, sqlite3_stmt* statement, const StatementTimer* timer = nullptr)
      : db_(db), statement_(statement), timer_(timer != nullptr && *timer ? timer : nullptr) {}
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;
  SqliteQuery(SqliteQuery&&) = delete;
  SqliteQuery& operator=(SqliteQuery&&) = delete;
  ~SqliteQuery();

  // Binds the values to parameters 1, 2, ... in order. Outside input only ever reaches SQL here.
  template <class... Values>
  SqliteQuery& bind(const Values&... values) {
    int index = 0;
    (bind_one(++index, values), ...);
    return *this;
  }

  bool step();  // true: a row is ready to read
  void run();   // a statement that returns no rows

  [[nodiscard]] std::int64_t integer(int column) const;
  [[nodiscard]] std::string text(int column) const;
  [[nodiscard]] std::optional<std::string> optional_text(int column) const;
  [[nodiscard]] std::optional<std::int64_t> optional_integer(int column) const;

 private:
  template <class Value>
  void bind_one(int index, const Value& value) {
    if constexpr (std::same_as<Value, bool>) {
      bind_integer(index, value ? 1 : 0);
    } else if constexpr (std::is_enum_v<Value> || std::integral<Value>) {
      bind_integer(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::same_as<Value, std::nullopt_t>) {
      bind_null(index);
    } else if constexpr (Bytes<Value>) {
      bind_blob(index, std::span<const unsigned char>(value));
    } else if constexpr (requires { value.has_value(); }) {
      if (value) {
        bind_one(index, *value);
      } else {
        bind_null(index);
      }
    } else {
      bind_text(index, std::string_view(value));
    }
  }
  void bind_integer(int index, std::int64_t value);
  void bind_text(int index, std::string_view value);
  void bind_blob(int index, std::span<const unsigned char> value);
  void bind_null(int index);
  void check(int result) const;

  sqlite3* db_;
  sqlite3_stmt* statement_;
  const StatementTimer* timer_;
  std::chrono::nanoseconds took_{};
  bool stepped_ = false;
};

}  // namespace velto::relay
