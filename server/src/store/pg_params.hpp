#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velto::relay {

// The values of one statement's parameters $1, $2, ... in order. Outside input only ever reaches
// SQL here. Numbers and flags go as text, which any integer or boolean type reads; strings and byte
// arrays go as their bytes (binary format), so any byte, U+0000 included, arrives as sent. A string
// must therefore meet a BYTEA or TEXT parameter: cast it where SQL would guess another ($1::text).
class PgParams {
 public:
  template <class... Values>
  explicit PgParams(const Values&... values) {
    (add(values), ...);
  }

  [[nodiscard]] int size() const { return static_cast<int>(values_.size()); }
  // What libpq takes: a pointer (null for NULL), a length and a format for each value.
  [[nodiscard]] std::vector<const char*> pointers() const;
  [[nodiscard]] std::vector<int> lengths() const;
  [[nodiscard]] std::vector<int> formats() const;

 private:
  static constexpr int text_format = 0;
  static constexpr int binary_format = 1;

  template <class Value>
  void add(const Value& value) {
    if constexpr (std::same_as<Value, bool>) {
      push(value ? "t" : "f", text_format);
    } else if constexpr (std::is_enum_v<Value> || std::integral<Value>) {
      push(std::to_string(static_cast<std::int64_t>(value)), text_format);
    } else if constexpr (std::same_as<Value, std::nullopt_t>) {
      values_.emplace_back(std::nullopt);
      formats_.push_back(text_format);
    } else if constexpr (requires { value.has_value(); }) {
      if (value) {
        add(*value);
      } else {
        add(std::nullopt);
      }
    } else if constexpr (std::ranges::contiguous_range<Value> &&
                         std::same_as<std::ranges::range_value_t<Value>, unsigned char>) {
      push(std::string(std::ranges::begin(value), std::ranges::end(value)), binary_format);
    } else {
      push(std::string(std::string_view(value)), binary_format);
    }
  }
  void push(std::string value, int format) {
    values_.emplace_back(std::move(value));
    formats_.push_back(format);
  }

  std::vector<std::optional<std::string>> values_;
  std::vector<int> formats_;
};

}  // namespace velto::relay
