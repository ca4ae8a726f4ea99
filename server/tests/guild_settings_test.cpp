// Guild settings: who may change them, what is refused, who hears the change, and that guilds made
// before the settings existed keep working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay_fixture.hpp"
#include "schema_steps.hpp"
#include "store/sqlite_database.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

// Builds an UPDATE_GUILD request; the tests always send all three settings, so turning off the
// system channel means passing null explicitly.
json update(const json& guild, const std::string& name, const std::string& description, const json& channel) {
  return {{"type", "UPDATE_GUILD"},
          {"guildId", guild},
          {"name", name},
          {"description", description},
          {"systemChannelId", channel}};
}

// alice owns "Home" with its first channel; bob (on two connections) and carol are members, dave is not.
class GuildSettingsTest : public RelayFixture {
 protected:
  // The in-class member initialisers run before this body, so every client is already signed in
  // when the guild is created.
  GuildSettingsTest() {
    send(alice, {{"type", "CREATE_GUILD"}, {"name", "Home"}});
    const json guild = alice.take().at(0)["guild"];
    id = guild["id"];
    general = guild["channels"][0]["id"];
    for (const Client* member : {&bob, &carol}) {
      send(*member, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
    }
    // Empties every queue that saw the creation or the joins, so each test sees only the frames
    // its own requests caused.
    for (const Client* client : {&alice, &bob, &bob_phone, &carol}) client->take();
  }

  json guilds_seen_by(const Client& client) {
    send(client, {{"type", "FETCH_GUILDS"}});
    return client.take().at(0)["guilds"];
  }

  Client alice = signed_in("alice");
  Client bob = signed_in("bob");
  // A second connection for bob, to show that a change reaches every connection of a member, not
  // just one.
  Client bob_phone = signed_in("bob");
  Client carol = signed_in("carol");
  Client dave = signed_in("dave");
  json id;
  json general;
};

TEST_F(GuildSettingsTest, ANewGuildHasNoDescriptionAndNoSystemChannel) {
  const json guild = guilds_seen_by(bob).at(0);
  EXPECT_EQ(guild["description"], "");
  EXPECT_EQ(guild["systemChannelId"], nullptr);
}

TEST_F(GuildSettingsTest, EveryConnectionOfEveryMemberHearsTheChangeAndTheGuildKeepsIt) {
  // The spaces and the tab around the name are trimmed, while the newline inside the description
  // is kept as sent.
  send(alice, update(id, "  Our Home \t", "Books, mostly.\nAnd tea.", general));
  const json updated = {{"type", "GUILD_UPDATED"},
                        {"guildId", id},
                        {"name", "Our Home"},
                        {"description", "Books, mostly.\nAnd tea."},
                        {"systemChannelId", general}};
  for (const Client* member : {&alice, &bob, &bob_phone, &carol}) {
    EXPECT_EQ(member->take(), std::vector<json>{updated});
  }
  EXPECT_TRUE(dave.take().empty());
  const json guild = guilds_seen_by(carol).at(0);
  EXPECT_EQ(guild["name"], "Our Home");
  EXPECT_EQ(guild["description"], "Books, mostly.\nAnd tea.");
  EXPECT_EQ(guild["systemChannelId"], general);

  send(alice, update(id, "Our Home", "", nullptr));  // null turns the system channel off
  EXPECT_EQ(bob.take().at(0)["systemChannelId"], nullptr);
  EXPECT_EQ(guilds_seen_by(bob).at(0)["systemChannelId"], nullptr);
  EXPECT_EQ(guilds_seen_by(bob).at(0)["description"], "");
}

TEST_F(GuildSettingsTest, RefusesWhatIsNoGoodSettingAndChangesNothing) {
  send(alice, {{"type", "CREATE_CHANNEL"},
               {"guildId", id},
               {"name", "lounge"},
               {"categoryId", "voice-channels"},
               {"channelType", "voice"}});
  const json voice = alice.take().at(0)["channel"]["id"];
  send(dave, {{"type", "CREATE_GUILD"}, {"name", "Elsewhere"}});
  const json elsewhere = dave.take().at(0)["guild"]["channels"][0]["id"];
  // Drains the new channel's broadcast, so the later check that bob heard nothing covers only the
  // refusals.
  for (const Client* client : {&bob, &bob_phone, &carol}) client->take();

  std::string long_text;
  // é is two bytes in UTF-8, so this is 1025 characters and 2050 bytes, one character over the
  // description cap.
  for (int i = 0; i < 1025; ++i) long_text += "é";
  struct Case {
    json request;
    const char* message;
  };
  // Spaces alone trim to an empty name, an inner tab is refused rather than trimmed, and 101
  // characters is one too many. A voice channel, another guild's channel, an unknown number and a
  // string id are all refused alike.
  const std::vector<Case> cases = {
      {update(id, "", "", nullptr), "Invalid name"},
      {update(id, "   ", "", nullptr), "Invalid name"},
      {update(id, "tab\there", "", nullptr), "Invalid name"},
      {update(id, std::string(101, 'x'), "", nullptr), "Invalid name"},
      {update(id, "Home", long_text, nullptr), "Invalid description"},
      {update(id, "Home", "", voice), "Channel not found"},
      {update(id, "Home", "", elsewhere), "Channel not found"},
      {update(id, "Home", "", 999999), "Channel not found"},
      {update(id, "Home", "", "c-1"), "Channel not found"},
      {update("Nothing0", "Home", "", nullptr), "Guild not found"},
  };
  for (const Case& c : cases) {
    send(alice, c.request);
    EXPECT_EQ(alice.take(), std::vector<json>{error_frame(c.message)}) << c.request;
  }
  EXPECT_TRUE(bob.take().empty());
  EXPECT_EQ(guilds_seen_by(bob).at(0)["name"], "Home");

  // The two pop_back calls remove both bytes of the last é; that 2048 bytes passes shows the cap
  // counts characters, not bytes.
  long_text.pop_back();
  long_text.pop_back();  // 1024 characters of two bytes each
  send(alice, update(id, "Home", long_text, nullptr));
  EXPECT_EQ(bob.take().at(0)["description"], long_text);
}

// A database the relay wrote before guilds had settings: its guilds come back with none.
TEST(GuildSettingsUpgrade, AGuildFromTheVersionBeforeKeepsEverythingAndGetsNoSettings) {
  const test_support::TempDir dir;
  const std::string path = dir.file("relay.db");
  {
    SqliteStore store(path);
    const UserId owner = *store.create_user({"alice", "h", "", "", ""});
    // Made with the current schema first and stripped back below, so the guild, its first channel
    // and alice's membership already exist.
    ASSERT_TRUE(store.create_guild("Old00000guild", "Old", owner, "general"));
  }
  {
    // The guilds table as that version made it, rebuilt the way SQLite changes a table's columns.
    SqliteDatabase db(path);
    db.execute(
        "PRAGMA foreign_keys = OFF; BEGIN;"
        "CREATE TABLE old_guilds (id TEXT PRIMARY KEY, invite_code TEXT NOT NULL UNIQUE, name TEXT NOT NULL);"
        "INSERT INTO old_guilds SELECT id, invite_code, name FROM guilds;"
        "DROP TABLE guilds; ALTER TABLE old_guilds RENAME TO guilds;" +
        std::string(testing::undo_username_keys) + testing::undo_quotas + "PRAGMA user_version = 3; COMMIT;");
  }
  SqliteStore store(path);
  const auto guild = store.guild("Old00000guild");
  ASSERT_TRUE(guild.has_value());
  EXPECT_EQ(guild->name, "Old");
  // A guild without the settings columns reads back with an empty description and no system
  // channel, like a freshly made one.
  EXPECT_EQ(guild->description, "");
  EXPECT_EQ(guild->system_channel, std::nullopt);
  ASSERT_EQ(guild->channels.size(), 1U);
  EXPECT_EQ(store.guilds_of(store.user_by_name("alice")->id).size(), 1U);
  // Writing all three settings succeeds, so the settings columns exist after the upgrade.
  EXPECT_TRUE(store.update_guild("Old00000guild", {"Renamed", "Now described", guild->channels[0].id}));
  EXPECT_EQ(store.guild("Old00000guild")->system_channel, guild->channels[0].id);
}

}  // namespace
}  // namespace velto::relay
