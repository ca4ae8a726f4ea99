#pragma once
#include <span>
#include <string_view>
#include <vector>

namespace velto::relay {

// How each table of a single relay's SQLite database becomes the same table in PostgreSQL.

enum class CopiedKind { integer, boolean, bytes };

struct CopiedColumn {
  std::string_view name;  // the same in both
  CopiedKind kind;
};

struct CopiedTable {
  std::string_view name;  // the same in both
  std::vector<CopiedColumn> columns;
  std::string_view rowid_column;  // the PostgreSQL column that keeps SQLite's rowid (join order), if any
  std::string_view identity;      // the PostgreSQL column filled from a sequence, if any
};

// Every table the relay keeps, each after those it refers to.
std::span<const CopiedTable> copied_tables();

}  // namespace velto::relay
