// Per-user quotas: the bytes a user's messages take and the messages sent per window, direct and
// in guilds alike; a refused message is neither kept nor delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "relay_fixture.hpp"
#include "schema_steps.hpp"
#include "store/sqlite_database.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"
#include "wire/error_texts.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

Limits small_quotas() {
  Limits limits;
  limits.max_stored_bytes_per_user = 100;
  limits.messages_per_window = 3;
  limits.message_window = std::chrono::seconds{60};
  return limits;
}

class MessageQuotaTest : public RelayFixture {
 protected:
  MessageQuotaTest() : RelayFixture(":memory:", small_quotas()) {
    send(alice, {{"type", "CREATE_GUILD"}, {"name", "Home"}});
    channel = alice.take().at(0)["guild"]["channels"][0]["id"];
  }

  // What alice hears back: nothing when the message went out.
  std::vector<json> direct(const Client& sender, const std::string& content) {
    sender.take();  // what the other sent
    send(sender,
         {{"type", "SEND_MSG"}, {"recipient", &sender == &alice ? "bob" : "alice"}, {"content", content}});
    return sender.take();
  }
  std::vector<json> in_guild(const std::string& content) {
    send(alice, {{"type", "SEND_GUILD_MSG"}, {"channelId", channel}, {"content", content}});
    return alice.take();
  }

  std::size_t stored(const Client& client) {
    return store_.stored_bytes(store_.user_by_name(&client == &alice ? "alice" : "bob")->id);
  }

  Client alice = signed_in("alice");
  Client bob = signed_in("bob");
  json channel;
};

TEST_F(MessageQuotaTest, MessagesPerWindowAreCountedAcrossDirectAndGuildAndTheWindowRefills) {
  const std::vector<json> refused{error_frame(error_text::message_quota_reached)};
  EXPECT_TRUE(direct(alice, "1").empty());
  EXPECT_TRUE(in_guild("2").empty());
  clock_.advance(std::chrono::seconds{59});
  EXPECT_TRUE(direct(alice, "3").empty());  // the third of three, still in the first window
  EXPECT_EQ(bob.take().size(), 2U);
  EXPECT_EQ(direct(alice, "4"), refused);
  EXPECT_EQ(in_guild("4"), refused);
  EXPECT_TRUE(bob.take().empty());
  clock_.advance(std::chrono::seconds{1});  // the window has passed: a full one again
  for (const char* content : {"5", "6", "7"}) EXPECT_TRUE(direct(alice, content).empty()) << content;
  EXPECT_EQ(direct(alice, "8"), refused);
  EXPECT_EQ(bob.take().size(), 3U);
  EXPECT_EQ(stored(alice), 6U);  // refused messages take nothing
}

TEST_F(MessageQuotaTest, StoredBytesUnderTheQuotaAreAcceptedAndAtOrPastItRefused) {
  struct Case {
    const Client* sender;
    std::size_t content_bytes;
    bool guild;
    std::size_t stored_before;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {&alice, 60, false, 0, true},   // under
      {&alice, 40, true, 60, true},   // under before it, at the quota after it
      {&alice, 1, true, 100, false},  // at
      {&alice, 1, false, 100, false}, {&bob, 99, false, 0, true},
      {&bob, 50, false, 99, true},  // under before it, past the quota after it
      {&bob, 1, false, 149, false},
  };
  for (const Case& c : cases) {
    clock_.advance(std::chrono::minutes{1});  // the window is not what is tested here
    ASSERT_EQ(stored(*c.sender), c.stored_before);
    const std::string content(c.content_bytes, 'x');
    const auto frames = c.guild ? in_guild(content) : direct(*c.sender, content);
    if (c.accepted) {
      EXPECT_TRUE(frames.empty()) << c.stored_before;
    } else {
      EXPECT_EQ(frames, std::vector<json>{error_frame(error_text::storage_quota_reached)}) << c.stored_before;
    }
  }
  EXPECT_EQ(stored(alice), 100U);
  EXPECT_EQ(stored(bob), 149U);
}

// A database from before the quotas: what its users sent is counted once, at start.
TEST(MessageQuotaUpgrade, ADatabaseFromBeforeCountsWhatEachUserHasStored) {
  const test_support::TempDir dir;
  const std::string path = dir.file("relay.db");
  {
    SqliteStore store(path);
    const UserId alice = *store.create_user({"alice", "h", "", "", ""});
    const UserId bob = *store.create_user({"bob", "h", "", "", ""});
    store.add_direct_message({alice, bob, "hello", 1700000000, true, "nn", "pk1", "pk2"});
    ASSERT_TRUE(store.create_guild("Old00000guild", "Old", bob, "general"));
    store.add_guild_message(store.guild("Old00000guild")->channels[0].id, bob, "hi", 1700000000);
  }
  SqliteDatabase(path).execute(std::string("BEGIN;") + testing::undo_username_keys + testing::undo_quotas +
                               "PRAGMA user_version = 4; COMMIT;");
  SqliteStore store(path);
  EXPECT_EQ(store.stored_bytes(store.user_by_name("alice")->id), 5U + 2 + 3 + 3);
  EXPECT_EQ(store.stored_bytes(store.user_by_name("bob")->id), 2U);
  EXPECT_TRUE(store.count_message(store.user_by_name("bob")->id, 1700000000, 60, 1));
}

}  // namespace
}  // namespace velto::relay
