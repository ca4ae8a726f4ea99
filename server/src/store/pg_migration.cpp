/*
 * Copies each table of a relay's SQLite database into a PostgreSQL store. It opens a read
 * transaction on the SQLite file and checks the file's schema version and column set against
 * copied_tables(), then prepares the PostgreSQL schema. Inside one transaction it locks the empty
 * tables and, for each table, streams a binary COPY built by PgCopyWriter, moves its sequence and
 * compares row counts. Constraints are deferred, so references between tables are checked only at
 * commit.
 */
#include "store/pg_migration.hpp"

#include <set>
#include <string>

#include "store/pg_call_scope.hpp"
#include "store/pg_connection.hpp"
#include "store/pg_copy_writer.hpp"
#include "store/pg_migration_tables.hpp"
#include "store/pg_schema.hpp"
#include "store/pg_url.hpp"
#include "store/sqlite_database.hpp"
#include "store/sqlite_schema.hpp"
#include "store/store_error.hpp"

namespace velto::relay {
namespace {

// Table and column names below all come from copied_tables(), never from outside.
std::string joined(const std::vector<std::string>& names) {
  std::string list;
  // Puts the separator only between names: {"a", "b"} gives "a, b", and an empty list gives an
  // empty string.
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// Runs inside the read transaction migrate opened, so it counts the same snapshot the copy read.
std::size_t count_rows(SqliteDatabase& db, const CopiedTable& table) {
  auto query = db.query("SELECT COUNT(*) FROM " + std::string(table.name));
  query.step();
  return static_cast<std::size_t>(query.integer(0));
}

// A database of another version than this relay's could have columns migrate does not know of.
void check_sqlite_schema(SqliteDatabase& db, const std::string& path) {
  const std::int64_t version = [&db] {
    auto query = db.query("PRAGMA user_version");
    return query.step() ? query.integer(0) : 0;
  }();
  // Any mismatch is refused, older or newer; only the message differs.
  if (version != newest_sqlite_schema_version()) {
    throw StoreError(path + " has schema version " + std::to_string(version) + "; migrate reads version " +
                     std::to_string(newest_sqlite_schema_version()) +
                     (version < newest_sqlite_schema_version()
                          ? ": run this relay on it once (velto-relay --db " + path + ") to upgrade it first"
                          : ", from a newer relay"));
  }
  std::set<std::string> expected;
  for (const CopiedTable& table : copied_tables()) {
    for (const CopiedColumn& column : table.columns)
      expected.insert(std::string(table.name) + "." + std::string(column.name));
  }
  std::set<std::string> found;
  // Lists every column of every table as "table.column", leaving out SQLite's own sqlite_ tables,
  // so an unknown table shows up as unexpected columns.
  auto query = db.query(
      "SELECT t.name || '.' || c.name FROM sqlite_schema t JOIN pragma_table_info(t.name) c "
      "WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite_%'");
  while (query.step()) found.insert(query.text(0));
  // Together with the loop below this requires the two sets to be equal: an extra column would be
  // lost by the copy, and a missing one could not be read.
  for (const std::string& column : found) {
    if (!expected.contains(column))
      throw StoreError(path + " has a column migrate does not copy: " += column);
  }
  for (const std::string& column : expected) {
    if (!found.contains(column)) throw StoreError(path + " lacks the column " += column);
  }
}

// Locked until the copy commits, so no relay writes to the store in between.
void lock_empty_store(PgConnection& pg, const std::string& store_url) {
  std::vector<std::string> names;
  for (const CopiedTable& table : copied_tables()) names.emplace_back(table.name);
  // ACCESS EXCLUSIVE blocks even reads by other sessions. Taking it before the emptiness check
  // means no row can appear between the check and the copy.
  pg.execute("LOCK TABLE " + joined(names) + " IN ACCESS EXCLUSIVE MODE");
  std::vector<std::string> holding;
  for (const std::string& name : names) {
    if (pg.query("SELECT EXISTS (SELECT 1 FROM " + name + ")").boolean(0, 0)) holding.push_back(name);
  }
  if (!holding.empty()) {
    throw StoreError("the PostgreSQL store at " + describe_store_url(store_url) + " already holds data (in " +
                     joined(holding) + "); migrate copies only into an empty store");
  }
}

void copy_table(SqliteDatabase& sqlite, PgConnection& pg, const CopiedTable& table) {
  std::vector<std::string> from;
  std::vector<std::string> to;
  for (const CopiedColumn& column : table.columns) {
    from.emplace_back(column.name);
    to.emplace_back(column.name);
  }
  // SQLite's rowid is read as one more field, last, and written into the column rowid_column
  // names.
  if (!table.rowid_column.empty()) {
    from.emplace_back("rowid");
    to.emplace_back(table.rowid_column);
  }
  const std::size_t fields = from.size();
  auto query = sqlite.query("SELECT " + joined(from) + " FROM " + std::string(table.name));
  pg.copy_in(
      "COPY " + std::string(table.name) + " (" + joined(to) + ") FROM STDIN (FORMAT binary)",
      [&](const std::function<void(std::string_view)>& send) {
        PgCopyWriter rows(send);
        while (query.step()) {
          rows.start_row(fields);
          for (std::size_t i = 0; i < fields; ++i) {
            const int column = static_cast<int>(i);
            // Fields past table.columns are the rowid, read as an integer.
            const CopiedKind kind = i < table.columns.size() ? table.columns[i].kind : CopiedKind::integer;
            // Only one of the two reads is made for a field, and a SQL NULL leaves both empty and
            // is written as NULL. A boolean stored as the integer 2 becomes true.
            const auto text = kind == CopiedKind::bytes ? query.optional_text(column) : std::nullopt;
            const auto number = kind != CopiedKind::bytes ? query.optional_integer(column) : std::nullopt;
            if (text) {
              rows.bytes(*text);
            } else if (number && kind == CopiedKind::boolean) {
              rows.boolean(*number != 0);
            } else if (number) {
              rows.integer(*number);
            } else {
              rows.null();
            }
          }
        }
        // Also runs for an empty table, which then sends only the header and the trailer.
        rows.finish();
      });
}

// Sequences start past the ids copied, so the next row made gets a new one.
void move_sequence_past(PgConnection& pg, const CopiedTable& table) {
  if (table.identity.empty()) return;
  const std::string name(table.name);
  const std::string column(table.identity);
  // With is_called false, the next value handed out is exactly the one set: a highest copied id of
  // 41 gives the next row 42, and an empty table gives 1.
  pg.query("SELECT setval(pg_get_serial_sequence($1, $2), COALESCE(MAX(" + column +
               "), 0) + 1, false) FROM " + name,
           name, column);
}

}  // namespace

std::vector<MigratedTable> migrate_sqlite_to_postgres(const std::string& sqlite_path,
                                                      const std::string& store_url) {
  SqliteDatabase sqlite(sqlite_path, SqliteDatabase::Access::read_only);
  // SQLite's deferred BEGIN takes its snapshot at the first read, the schema check below, so every
  // later read sees that same state.
  sqlite.execute("PRAGMA busy_timeout = 5000; BEGIN");  // one snapshot of the whole database
  check_sqlite_schema(sqlite, sqlite_path);

  PgConnection pg(store_url);
  // Runs before the transaction below, so the tables exist when they are locked.
  prepare_pg_store(pg);
  PgCallScope transaction(pg);
  lock_empty_store(pg, store_url);
  // Guilds name their notice channel, which comes later; the copy is checked whole at commit.
  pg.execute("SET CONSTRAINTS ALL DEFERRED");
  std::vector<MigratedTable> copied;
  for (const CopiedTable& table : copied_tables()) {
    const std::string name(table.name);
    // The stored-bytes totals come with the users; counting each message again would double them.
    const bool counting = pg.query(
                                "SELECT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = $1::text::regclass "
                                "AND NOT tgisinternal)",
                                name)
                              .boolean(0, 0);
    // Internal triggers are left out of the test above, just as DISABLE TRIGGER USER leaves them
    // on.
    if (counting) pg.execute("ALTER TABLE " + name + " DISABLE TRIGGER USER");
    copy_table(sqlite, pg, table);
    if (counting) pg.execute("ALTER TABLE " + name + " ENABLE TRIGGER USER");
    move_sequence_past(pg, table);
    const std::size_t rows = count_rows(sqlite, table);
    const auto stored = static_cast<std::size_t>(pg.query("SELECT COUNT(*) FROM " + name).integer(0, 0));
    if (stored != rows) {
      throw StoreError("copying " + name + " left " + std::to_string(stored) + " rows of " +
                       std::to_string(rows));
    }
    copied.push_back({table.name, rows});
  }
  // PostgreSQL commits first. The SQLite COMMIT only ends the read transaction, and it is skipped
  // if the commit throws.
  transaction.commit();
  sqlite.execute("COMMIT");
  return copied;
}

}  // namespace velto::relay
