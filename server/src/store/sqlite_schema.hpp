#pragma once
#include <cstdint>

#include "store/sqlite_database.hpp"

namespace velto::relay {

// Sets the connection up (journal, durability, foreign keys) and creates or checks the tables.
void prepare_sqlite_store(SqliteDatabase& db);

// The version prepare_sqlite_store brings a database to.
std::int64_t newest_sqlite_schema_version();

}  // namespace velto::relay
