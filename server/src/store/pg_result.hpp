#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace velto::relay {

// The rows of one statement, read in PostgreSQL's binary format: numbers as big-endian integers,
// strings as their bytes.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}

  [[nodiscard]] int rows() const { return PQntuples(result_.get()); }
  [[nodiscard]] bool changed_rows() const;  // the statement changed at least one row

  [[nodiscard]] bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  [[nodiscard]] std::int64_t integer(int row, int column) const;  // of 2, 4 or 8 bytes
  [[nodiscard]] bool boolean(int row, int column) const;
  [[nodiscard]] std::string text(int row, int column) const;  // a bytea's or a text's bytes
  [[nodiscard]] std::optional<std::int64_t> optional_integer(int row, int column) const;
  [[nodiscard]] std::optional<std::string> optional_text(int row, int column) const;

  // Every row, made into a record by `read(rows, row)`.
  template <class Read>
  [[nodiscard]] auto records(Read read) const {
    std::vector<std::invoke_result_t<Read, const PgResult&, int>> records;
    records.reserve(static_cast<std::size_t>(rows()));
    for (int row = 0; row < rows(); ++row) records.push_back(read(*this, row));
    return records;
  }

 private:
  struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

}  // namespace velto::relay
