/*
 * Builds a PostgreSQL binary COPY stream in one string buffer and hands it to the send callback.
 * The constructor writes the header. Each row is then a start_row with its field count, followed
 * by exactly that many calls among null, integer, boolean and bytes. finish is called once at the
 * end to write the trailer and send the rest. The buffer is sent only at the start of a row, so
 * every send carries whole rows.
 */
#include "store/pg_copy_writer.hpp"

#include <limits>
#include <utility>

#include "store/store_error.hpp"

namespace velto::relay {
namespace {

constexpr std::size_t chunk_bytes = std::size_t{64} * 1024;
// "PGCOPY\n\377\r\n\0", then no flags and no header extension.
constexpr std::string_view header{"PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19};

}  // namespace

PgCopyWriter::PgCopyWriter(std::function<void(std::string_view)> send) : send_(std::move(send)) {
  buffer_.reserve(chunk_bytes + 1024);
  buffer_.append(header);
}

template <class Unsigned>
void PgCopyWriter::big_endian(Unsigned value) {
  // Writes the most significant byte first: a std::uint16_t 0x0102 becomes the bytes 0x01, 0x02.
  for (int shift = static_cast<int>(sizeof(Unsigned) - 1) * 8; shift >= 0; shift -= 8) {
    buffer_.push_back(static_cast<char>((value >> static_cast<unsigned>(shift)) & 0xFFU));
  }
}

void PgCopyWriter::start_row(std::size_t fields) {
  flush_when_full();
  big_endian(static_cast<std::uint16_t>(fields));
}

void PgCopyWriter::null() { big_endian(std::numeric_limits<std::uint32_t>::max()); }  // length -1

void PgCopyWriter::integer(std::int64_t value) {
  big_endian(std::uint32_t{8});
  big_endian(static_cast<std::uint64_t>(value));
}

void PgCopyWriter::boolean(bool value) {
  big_endian(std::uint32_t{1});
  buffer_.push_back(value ? '\1' : '\0');
}

void PgCopyWriter::bytes(std::string_view value) {
  if (value.size() > std::numeric_limits<std::int32_t>::max()) throw StoreError("a value too large to copy");
  big_endian(static_cast<std::uint32_t>(value.size()));
  buffer_.append(value);
}

void PgCopyWriter::finish() {
  big_endian(std::numeric_limits<std::uint16_t>::max());  // a field count of -1
  send_(buffer_);
  buffer_.clear();
}

void PgCopyWriter::flush_when_full() {
  if (buffer_.size() < chunk_bytes) return;
  send_(buffer_);
  buffer_.clear();
}

}  // namespace velto::relay
