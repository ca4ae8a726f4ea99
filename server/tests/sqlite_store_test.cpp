#include "store/sqlite_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "store/sqlite_database.hpp"
#include "store/sqlite_schema.hpp"
#include "store/store_error.hpp"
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
    // The store lives in an inner scope and is destroyed before reopening, so the second store can
    // only find alice, bob and the message if they reached the file.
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
  ASSERT_EQ(reopened.direct_messages(alice->id, bob->id, 10, std::nullopt).size(), 1U);

  // A bare connection opened after both stores still reports "wal", because SQLite records WAL
  // mode in the database file itself rather than per connection.
  SqliteDatabase db(path);
  EXPECT_EQ(pragma(db, "journal_mode"), "wal");
  EXPECT_EQ(pragma(db, "integrity_check"), "ok");
}

// Commits only append to the log; the database file itself grows by checkpoints alone, which the
// store runs without the writer.
TEST(SqliteStore, CopiesItsLogIntoTheDatabaseFileAsItGrows) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  SqliteStore store(path);
  const UserId alice = *store.create_user({"alice", "h", "", "", ""});
  const std::string content(2000, 'x');
  constexpr int messages = 1500;  // a page each at least: well past the log size that calls for one
  for (int i = 0; i < messages; ++i) {
    store.begin_batch();
    store.add_direct_message({alice, alice, content, i, false, {}, {}, {}});
    store.commit_batch();
  }
  // Half the raw message text, 1500 × 2000 / 2 = 1,500,000 bytes: the main file can only reach it
  // if checkpoints copied log pages in, with room left for pages still waiting in the log.
  const std::uintmax_t half_the_messages = messages * content.size() / 2;
  // Checkpoints run apart from the writer and may lag the last commit, so the size is polled every
  // 10 ms for up to 30 seconds rather than checked once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::file_size(path) < half_the_messages &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(std::filesystem::file_size(path), half_the_messages);
}

TEST(SqliteStore, SetsDurabilityAndForeignKeysOnItsConnection) {
  const TempDir dir;
  SqliteDatabase db(dir.file("relay.db"));
  // The settings are applied to a bare connection here, so what is read back is what
  // prepare_sqlite_store sets on a connection, not something left in the file by a store.
  prepare_sqlite_store(db);
  EXPECT_EQ(pragma(db, "synchronous"), "1");  // NORMAL
  EXPECT_EQ(pragma(db, "foreign_keys"), "1");
  // 6 is the version this store leaves in the file; the upgrade test expects the same value after
  // migrating, and 7 is refused below.
  EXPECT_EQ(pragma(db, "user_version"), "6");
}

// A file written by the first relay, which had accounts but no sessions.
TEST(SqliteStore, UpgradesAFileFromAnOlderRelayKeepingItsData) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  // Builds, through a temporary connection dropped at the end of the statement, the tables of a
  // version-1 file: user 5 is alice and sent one 5-byte direct message with NULL nonce and keys.
  SqliteDatabase(path).execute(
      "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, password_hash TEXT NOT "
      "NULL,"
      " public_key TEXT NOT NULL, encrypted_private_key TEXT NOT NULL, key_nonce TEXT NOT NULL);"
      "INSERT INTO users VALUES (5, 'alice', 'h', 'PK', 'W', 'N');"
      "CREATE TABLE guilds (id TEXT PRIMARY KEY, invite_code TEXT NOT NULL UNIQUE, name TEXT NOT NULL);"
      "CREATE TABLE direct_messages (id INTEGER PRIMARY KEY, sender_id INTEGER NOT NULL, content TEXT NOT "
      "NULL,"
      " nonce TEXT, sender_public_key TEXT, recipient_public_key TEXT);"
      "INSERT INTO direct_messages VALUES (1, 5, 'hello', NULL, NULL, NULL);"
      "CREATE TABLE guild_messages (id INTEGER PRIMARY KEY, sender_id INTEGER NOT NULL, content TEXT NOT "
      "NULL);"
      "PRAGMA user_version = 1;");
  {
    SqliteStore store(path);
    const auto alice = store.user_by_name("alice");
    ASSERT_EQ(alice.value().public_key, "PK");
    EXPECT_EQ(alice->kdf, std::nullopt);  // it signed in with its password
    // 5 is the length of 'hello', the only thing user 5 sent; its NULL nonce and keys add nothing
    // to the count.
    EXPECT_EQ(store.stored_bytes(UserId{5}), 5U);
    // The old file had no sessions table, so this call only succeeds if the upgrade created one;
    // reopening below shows the session was kept.
    store.add_session(SessionHash{9}, UserId{5}, 100);
  }
  SqliteStore reopened(path);
  EXPECT_EQ(reopened.use_session(SessionHash{9}, 200, 0).value().username, "alice");
  // upgrade_account succeeds only for an account without kdf parameters, so this also shows the
  // migrated alice still counts as version 1.
  EXPECT_TRUE(reopened.upgrade_account(UserId{5}, {"h2", {"SALT", 3, 8192}, "W2", "N2"}));
  SqliteDatabase db(path);
  EXPECT_EQ(pragma(db, "user_version"), "6");
}

TEST(SqliteStore, KeepsTheRelaySecretAcrossRestarts) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  // Each temporary store is destroyed at the end of its statement, so the second one must read the
  // secret back from the file, while a separate file gets its own.
  const RelaySecret first = SqliteStore(path).relay_secret();
  EXPECT_EQ(SqliteStore(path).relay_secret(), first);
  EXPECT_NE(SqliteStore(dir.file("other.db")).relay_secret(), first);
}

TEST(SqliteStore, RefusesADatabaseFromANewerRelay) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  // One past the version this store writes, so the store must refuse to open it rather than work
  // on a schema it does not know.
  SqliteDatabase(path).execute("PRAGMA user_version = 7");
  EXPECT_THROW(SqliteStore{path}, StoreError);
}

TEST(SqliteStore, ReportsAFileItCannotOpen) {
  const TempDir dir;
  // A regular file sits where a directory is needed, so opening fails, and the store must surface
  // that as StoreError.
  const std::ofstream not_a_directory(dir.file("not-a-directory"));
  EXPECT_THROW(SqliteStore{dir.file("not-a-directory/relay.db")}, StoreError);
}

}  // namespace
}  // namespace velto::relay
