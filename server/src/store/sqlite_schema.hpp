#pragma once
#include "store/sqlite_database.hpp"

namespace velto::relay {

// Sets the connection up (journal, durability, foreign keys) and creates or checks the tables.
void prepare_sqlite_store(SqliteDatabase& db);

}  // namespace velto::relay
