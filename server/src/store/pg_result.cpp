/*
 * Reads PostgreSQL result values in binary format through libpq. The optional_ readers check for
 * NULL first and otherwise defer to integer and text.
 */
#include "store/pg_result.hpp"

#include <cstdlib>

#include "store/store_error.hpp"

namespace velto::relay {

bool PgResult::changed_rows() const {
  const char* count = PQcmdTuples(result_.get());
  // PQcmdTuples gives an empty string for a statement that reports no row count, which counts as
  // no change.
  return count[0] != '\0' && std::strtoll(count, nullptr, 10) > 0;
}

std::int64_t PgResult::integer(int row, int column) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column));
  const int length = PQgetlength(result_.get(), row, column);
  if (length != 2 && length != 4 && length != 8) {
    throw StoreError("column " + std::to_string(column) + " is not an integer");
  }
  // Starting from all ones when the top bit is set sign-extends a shorter integer: the two bytes
  // 0xFF 0xFE give -2.
  std::uint64_t value = (bytes[0] & 0x80U) != 0 ? ~std::uint64_t{0} : 0;  // sign-extended
  for (int i = 0; i < length; ++i) value = (value << 8U) | bytes[i];
  return static_cast<std::int64_t>(value);
}

bool PgResult::boolean(int row, int column) const {
  if (PQgetlength(result_.get(), row, column) != 1) {
    throw StoreError("column " + std::to_string(column) + " is not a boolean");
  }
  // Any nonzero byte is true.
  return PQgetvalue(result_.get(), row, column)[0] != 0;
}

std::string PgResult::text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::optional<std::int64_t> PgResult::optional_integer(int row, int column) const {
  if (null(row, column)) return std::nullopt;
  return integer(row, column);
}

std::optional<std::string> PgResult::optional_text(int row, int column) const {
  if (null(row, column)) return std::nullopt;
  return text(row, column);
}

}  // namespace velto::relay
