#include "sqlite_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sqlite_database.hpp"
#include "sqlite_schema.hpp"
#include "store_error.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

using test_support::TempDir;

std::string pragma(SqliteDatabase& db, const std::string& name) {
  auto query = db.query("PRAGMA " + name);
  return query.step() ? query.text(0) : "";
}

TEST(SqliteStore, KeepsItsDataInOneWalFileAcrossRestarts) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  {
    SqliteStore store(path);
    const UserId alice = *store.create_user({"alice", "h", "", "", ""});
    const UserId bob = *store.create_user({"bob", "h", "", "", ""});
    store.begin_batch();
    store.add_direct_message({alice, bob, "survives", 1, false, {}, {}, {}});
    store.commit_batch();
  }
  SqliteStore reopened(path);
  const auto alice = reopened.user_by_name("alice");
  const auto bob = reopened.user_by_name("bob");
  ASSERT_TRUE(alice && bob);
  ASSERT_EQ(reopened.direct_messages(alice->id, bob->id, 10).size(), 1U);

  SqliteDatabase db(path);
  EXPECT_EQ(pragma(db, "journal_mode"), "wal");
  EXPECT_EQ(pragma(db, "integrity_check"), "ok");
}

TEST(SqliteStore, SetsDurabilityAndForeignKeysOnItsConnection) {
  const TempDir dir;
  SqliteDatabase db(dir.file("relay.db"));
  prepare_sqlite_store(db);
  EXPECT_EQ(pragma(db, "synchronous"), "1");  // NORMAL
  EXPECT_EQ(pragma(db, "foreign_keys"), "1");
  EXPECT_EQ(pragma(db, "user_version"), "1");
}

TEST(SqliteStore, RefusesADatabaseFromANewerRelay) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  SqliteDatabase(path).execute("PRAGMA user_version = 2");
  EXPECT_THROW(SqliteStore{path}, StoreError);
}

TEST(SqliteStore, ReportsAFileItCannotOpen) {
  const TempDir dir;
  EXPECT_THROW(SqliteStore{dir.file("missing-directory/relay.db")}, StoreError);
}

}  // namespace
}  // namespace velto::relay
