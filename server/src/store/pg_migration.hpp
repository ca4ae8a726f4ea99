#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velto::relay {

struct MigratedTable {
  std::string_view name;
  std::size_t rows = 0;
};

// Copies a single relay's SQLite database into a PostgreSQL store that holds nothing yet, ids
// included, in one transaction, and checks each table's row count before committing. The SQLite file
// is read in one read transaction and never written, so a relay may go on using it meanwhile (what it
// writes after the copy began is not copied). Refuses (StoreError, nothing written) a store that
// holds data, and a database whose schema this relay would first have to upgrade.
std::vector<MigratedTable> migrate_sqlite_to_postgres(const std::string& sqlite_path,
                                                      const std::string& store_url);

}  // namespace velto::relay
