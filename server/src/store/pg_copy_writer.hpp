#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velto::relay {

// Rows in PostgreSQL's binary COPY format (big-endian lengths and numbers, bytes as they are, so
// nothing needs escaping), handed to `send` in chunks of a few tens of kilobytes.
class PgCopyWriter {
 public:
  explicit PgCopyWriter(std::function<void(std::string_view)> send);

  void start_row(std::size_t fields);
  void null();
  void integer(std::int64_t value);  // a BIGINT
  void boolean(bool value);
  void bytes(std::string_view value);  // a BYTEA's or a TEXT's
  void finish();                       // the end marker, and whatever is still held

 private:
  template <class Unsigned>
  void big_endian(Unsigned value);
  void flush_when_full();

  std::function<void(std::string_view)> send_;
  std::string buffer_;
};

}  // namespace velto::relay
