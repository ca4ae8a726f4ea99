// What the PostgreSQL store does beyond the store contract: its schema's version, relays starting
// together, lost connections, threads with batches of their own, and what its errors show.
#include "store/pg_store.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "postgres_server.hpp"
#include "store/pg_url.hpp"
#include "store/store_error.hpp"
#include "store_error_text.hpp"

namespace velto::relay {
namespace {

class PgStoreTest : public ::testing::Test {
 protected:
  // Ends every connection the relay has to the test's database, as a server restart would.
  void drop_connections() {
    server_.execute(
        "postgres",
        "SELECT pg_terminate_backend(pid, 30000) FROM pg_stat_activity WHERE datname = '" + database_ + "'");
  }

  test_support::PostgresServer& server_ = test_support::shared_postgres();
  const std::string database_ = server_.new_database();
  const std::string url_ = server_.url(database_);
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(PgStoreTest, ReachesTheServerOverTcpWithAPasswordInTheUrl) {
  PgStore store(
      "postgresql://velto:Pw-0f-the-store@127.0.0.1:" + std::to_string(server_.port()) + "/" + database_, 1);
  EXPECT_TRUE(store.create_user({"alice", "h", "", "", ""}));
  EXPECT_TRUE(PgStore(url_, 1).username_taken("alice"));  // the same database over the socket
}

TEST_F(PgStoreTest, AStoreFromANewerRelayIsRefused) {
  { const PgStore store(url_, 1); }
  server_.execute(database_, "UPDATE relay_schema SET version = 1000");
  EXPECT_PRED2(contains, store_error_of([this] { const PgStore store(url_, 1); }), "schema version 1000");
}

TEST_F(PgStoreTest, RelaysStartingTogetherOnANewDatabaseShareOneSchemaAndSecret) {
  std::mutex mutex;
  std::set<RelaySecret> secrets;
  std::vector<std::string> errors;
  {
    std::vector<std::jthread> relays;
    for (int relay = 0; relay < 4; ++relay) {
      relays.emplace_back([&] {
        try {
          PgStore store(url_, 1);
          const RelaySecret secret = store.relay_secret();
          const std::scoped_lock lock(mutex);
          secrets.insert(secret);
        } catch (const StoreError& error) {
          const std::scoped_lock lock(mutex);
          errors.emplace_back(error.what());
        }
      });
    }
  }
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(secrets.size(), 1U);
}

TEST_F(PgStoreTest, ALostConnectionCostsTheCallThatFindsItNotTheStore) {
  PgStore store(url_, 2);
  // Both connections open, then idle: the other thread's call takes the second.
  store.begin_batch();
  std::jthread([&store] { ASSERT_TRUE(store.create_user({"alice", "h", "", "", ""})); }).join();
  store.commit_batch();
  drop_connections();
  EXPECT_THROW(store.username_taken("alice"), StoreError);
  EXPECT_TRUE(store.username_taken("alice"));

  store.begin_batch();
  store.create_user({"bob", "h", "", "", ""});
  drop_connections();
  EXPECT_THROW(store.commit_batch(), StoreError);
  store.rollback_batch();
  EXPECT_FALSE(store.username_taken("bob"));
  store.begin_batch();
  EXPECT_TRUE(store.create_user({"bob", "h", "", "", ""}));
  store.commit_batch();
  EXPECT_TRUE(store.username_taken("bob"));
}

TEST_F(PgStoreTest, EachThreadHasABatchOfItsOwn) {
  PgStore store(url_, 2);
  store.begin_batch();
  store.create_user({"dave", "h", "", "", ""});
  std::jthread([&store] {
    EXPECT_FALSE(store.username_taken("dave"));  // not committed yet
    store.begin_batch();
    store.create_user({"erin", "h", "", "", ""});
    store.commit_batch();
  }).join();
  EXPECT_TRUE(store.username_taken("erin"));
  store.rollback_batch();
  EXPECT_FALSE(store.username_taken("dave"));
  EXPECT_TRUE(store.username_taken("erin"));
}

TEST_F(PgStoreTest, ErrorsNameTheServerNeverThePassword) {
  const std::string password = "Pw-0f-the-store";
  const std::string socket = server_.socket_directory();
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string what;
    std::string url;
    std::string described;  // how logs name it
    std::string error;      // part of the error
  };
  const std::vector<Case> cases = {
      {"nothing listens", "postgresql://relay:" + password + "@127.0.0.1:1/velto", "127.0.0.1:1/velto",
       "cannot connect to PostgreSQL at 127.0.0.1:1/velto"},
      {"no such database", server_.url("missing") + "&password=" + password, socket + ":" + port + "/missing",
       "\"missing\" does not exist"},
      {"no such user",
       "postgres://stranger:" + password + "@/" + database_ + "?host=" + socket + "&port=" + port,
       socket + ":" + port + "/" + database_, "\"stranger\" does not exist"},
      {"an unreadable URL", "postgresql://relay:" + password + "%zz@127.0.0.1/velto",
       "an unreadable PostgreSQL URL", "not a readable PostgreSQL URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describe_store_url(c.url), c.described);
    const std::string error = store_error_of([&c] { const PgStore store(c.url, 1); });
    EXPECT_PRED2(contains, error, c.error);
    EXPECT_FALSE(contains(error, password)) << error;
  }
}

}  // namespace
}  // namespace velto::relay
