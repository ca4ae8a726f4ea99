// velto-relay backup: its command line, and the copy it makes of a SQLite database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/backup_options.hpp"
#include "store/sqlite_backup.hpp"
#include "store/sqlite_store.hpp"
#include "store/store_error.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

namespace fs = std::filesystem;

// A PostgreSQL store is refused whether it comes through --config, where the message starts with
// the file's path, or through --store; --db wins over a config file's db.
TEST(BackupOptions, TakesTheDatabaseFromDbOrTheConfigurationFileAndRefusesAPostgresqlStore) {
  const test_support::TempDir dir;
  const std::string sqlite = dir.file("sqlite.toml");
  std::ofstream(sqlite) << "db = \"/var/lib/velto-relay/relay.db\"\n";
  const std::string postgres = dir.file("postgres.toml");
  std::ofstream(postgres) << "store = \"postgresql://relay:secret@db/velto\"\n";
  struct Case {
    std::vector<std::string_view> arguments;
    std::string from;  // or else:
    std::string error;
  };
  // Options may come before or after the BACKUP path, and --db takes either a separate value or
  // the --db= form.
  const std::vector<Case> cases = {
      {{"--db", "/data/relay.db", "/backups/monday.db"}, "/data/relay.db", ""},
      {{"/backups/monday.db", "--db=/data/relay.db"}, "/data/relay.db", ""},
      {{"--config", sqlite, "/backups/monday.db"}, "/var/lib/velto-relay/relay.db", ""},
      {{"--config", sqlite, "--db", "/data/relay.db", "/backups/monday.db"}, "/data/relay.db", ""},
      {{"--config", postgres, "/backups/monday.db"},
       "",
       postgres +
           " names a store: a PostgreSQL store is backed up with PostgreSQL's own tools, such as pg_dump"},
      {{"--store", "postgresql://relay:secret@db/velto", "/backups/monday.db"},
       "",
       "a PostgreSQL store is backed up with PostgreSQL's own tools, such as pg_dump"},
      {{"/backups/monday.db"}, "", "--db PATH or --config FILE is required"},
      {{"--db", "/data/relay.db"}, "", "the BACKUP path is required"},
      {{"--db", "/data/relay.db", "a.db", "b.db"}, "", "one BACKUP path only, not also b.db"},
      {{"--db"}, "", "--db needs a value"},
      {{"--port", "1", "a.db"}, "", "unknown option --port"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_backup_options(c.arguments);
    if (c.error.empty()) {
      // The expected source is printed on failure, so the failing case can be told apart.
      ASSERT_TRUE(std::holds_alternative<BackupOptions>(parsed)) << c.from;
      EXPECT_EQ(std::get<BackupOptions>(parsed).from, c.from);
      // Every success case names the same backup path.
      EXPECT_EQ(std::get<BackupOptions>(parsed).to, "/backups/monday.db");
    } else {
      ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed)) << c.error;
      EXPECT_EQ(std::get<OptionsError>(parsed).message, c.error);
    }
  }
}

// Directory order is unspecified, so names are sorted to make two listings comparable.
std::vector<std::string> files_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SqliteBackup, CopiesTheDatabaseIntoAFileForItsOwnerOnly) {
  const test_support::TempDir dir;
  const std::string source = dir.file("relay.db");
  SqliteStore store(source);  // open, as a running relay's is
  ASSERT_TRUE(store.create_user({"ann", "hash", "", "", ""}));

  back_up_sqlite(source, dir.file("copy.db"));

  // Masking with perms::all drops the special bits; only owner read and write may remain, mode
  // 0600.
  EXPECT_EQ(fs::status(dir.file("copy.db")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Reading the user back through a fresh store shows the copy holds the source's rows.
  const auto copied = SqliteStore(dir.file("copy.db")).user_by_name("ann");
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->password_hash, "hash");
}

TEST(SqliteBackup, NeverReplacesAFileAndLeavesNothingBehindWhenItFails) {
  const test_support::TempDir dir;
  const std::string source = dir.file("relay.db");
  // A temporary store: it closes at the end of this statement, leaving only the file.
  SqliteStore(source).create_user({"ann", "hash", "", "", ""});
  const std::string existing = dir.file("existing.db");
  std::ofstream(existing) << "keep me";
  // A snapshot of the directory, so the check below shows that none of the failures adds or
  // removes a file.
  const auto before = files_in(dir.path());

  // An existing target must not be overwritten.
  EXPECT_THROW(back_up_sqlite(source, existing), StoreError);
  // A missing source must fail rather than be created as an empty database, which the listing
  // check would also catch.
  EXPECT_THROW(back_up_sqlite(dir.file("missing.db"), dir.file("copy.db")), StoreError);
  // A target inside a directory that does not exist fails.
  EXPECT_THROW(back_up_sqlite(source, dir.file("no-such-directory/copy.db")), StoreError);

  EXPECT_EQ(files_in(dir.path()), before);
  std::string kept;
  std::getline(std::ifstream(existing), kept);
  // The existing file still holds its original text.
  EXPECT_EQ(kept, "keep me");
}

}  // namespace
}  // namespace velto::relay
