// Caps on what a guild holds and on how many guilds a user is in, and that the list replies stay
// inside the outgoing limits when everything is at its cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/presence_view.hpp"
#include "handlers/input_rules.hpp"
#include "relay_fixture.hpp"
#include "store/sqlite_store.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

Limits small_caps() {
  Limits limits;
  limits.max_channels_per_guild = 3;  // "general" and two more
  limits.max_categories_per_guild = 2;
  limits.max_roles_per_guild = 2;
  limits.max_members_per_guild = 3;
  limits.max_guilds_joined_per_user = 3;
  limits.max_guilds_created_per_user = 2;
  return limits;
}

class GuildCapsTest : public RelayFixture {
 protected:
  GuildCapsTest() : RelayFixture(":memory:", small_caps()) {}

  json create_guild(const Client& client, const std::string& name) {
    send(client, {{"type", "CREATE_GUILD"}, {"name", name}});
    return client.take().at(0);
  }

  // The reply the caller gets, and that the same request sent `times` times before it was served.
  json last_of(const Client& client, const json& request, int times) {
    for (int i = 1; i < times; ++i) {
      send(client, request);
      EXPECT_NE(client.take().at(0)["type"], "ERROR") << request << " #" << i;
    }
    send(client, request);
    return client.take().at(0);
  }
};

TEST_F(GuildCapsTest, EachGuildCapRefusesTheOnePastItAndKeepsNothingOfIt) {
  Client alice = signed_in("alice");
  const json id = create_guild(alice, "Home")["guild"]["id"];
  struct Case {
    const char* what;
    json request;
    std::size_t before;  // what the new guild has already
    std::string_view refusal;
    std::size_t GuildSize::*count;
  };
  const Limits caps = small_caps();
  const std::vector<Case> cases = {
      {"channel",
       {{"type", "CREATE_CHANNEL"},
        {"guildId", id},
        {"name", "c"},
        {"categoryId", "text-channels"},
        {"channelType", "text"}},
       1,
       error_text::too_many_channels,
       &GuildSize::channels},
      {"category",
       {{"type", "CREATE_CATEGORY"}, {"guildId", id}, {"name", "k"}},
       0,
       error_text::too_many_categories,
       &GuildSize::categories},
      {"role",
       {{"type", "CREATE_ROLE"}, {"guildId", id}, {"name", "r"}, {"color", "#aabbcc"}, {"hoist", false}},
       0,
       error_text::too_many_roles,
       &GuildSize::roles},
  };
  const GuildSize capped{.channels = caps.max_channels_per_guild,
                         .categories = caps.max_categories_per_guild,
                         .roles = caps.max_roles_per_guild,
                         .members = caps.max_members_per_guild};
  for (const Case& c : cases) {
    const std::size_t cap = capped.*c.count;
    EXPECT_EQ(last_of(alice, c.request, static_cast<int>(cap - c.before) + 1), error_frame(c.refusal))
        << c.what;
    EXPECT_EQ(store_.guild_size(id.get<std::string>()).*c.count, cap) << c.what;
  }
}

TEST_F(GuildCapsTest, AFullGuildRefusesANewMemberAndAUserInTooManyGuildsJoinsNoMore) {
  Client alice = signed_in("alice");
  const json home = create_guild(alice, "Home")["guild"]["id"];
  for (const char* name : {"bob", "carol"}) {
    Client member = signed_in(name);
    send(member, {{"type", "JOIN_GUILD"}, {"inviteCode", home}});
    EXPECT_EQ(member.take().at(0)["type"], "GUILD_CREATED") << name;
  }
  Client dave = signed_in("dave");
  send(dave, {{"type", "JOIN_GUILD"}, {"inviteCode", home}});
  EXPECT_EQ(dave.take(), std::vector<json>{error_frame(error_text::too_many_members)});
  EXPECT_EQ(store_.guild_size(home.get<std::string>()).members, 3U);

  // alice owns two guilds and is in a third; she can neither join nor create a fourth.
  create_guild(alice, "Second");
  EXPECT_EQ(create_guild(alice, "Third"), error_frame(error_text::too_many_guilds_created));
  const json elsewhere = create_guild(dave, "Elsewhere")["guild"]["id"];
  const json another = create_guild(dave, "Another")["guild"]["id"];
  send(alice, {{"type", "JOIN_GUILD"}, {"inviteCode", elsewhere}});
  EXPECT_EQ(alice.take().at(0)["type"], "GUILD_CREATED");
  send(alice, {{"type", "JOIN_GUILD"}, {"inviteCode", another}});
  EXPECT_EQ(alice.take(), std::vector<json>{error_frame(error_text::too_many_guilds_joined)});
  // Leaving frees a place.
  send(alice, {{"type", "LEAVE_GUILD"}, {"guildId", elsewhere}});
  alice.take();
  send(alice, {{"type", "JOIN_GUILD"}, {"inviteCode", another}});
  EXPECT_EQ(alice.take().at(0)["type"], "GUILD_CREATED");
  EXPECT_EQ(store_.memberships(store_.user_by_name("alice")->id).joined, 3U);
}

class NobodyOnline final : public PresenceView {
 public:
  [[nodiscard]] bool is_online(UserId /*user*/) const override { return false; }
};

// The longest name a guild, channel, category or role may have, in the characters that take the
// most room once escaped in JSON; the description is any text, so control characters there.
const std::string longest_name(max_name_bytes, '"');
const std::string longest_description(max_description_characters, '\x01');

// Every guild the user could be in, each holding everything its caps allow, must go out in one
// "GUILDS_LIST" no larger than half the outgoing queue, and a full guild's member list likewise.
TEST(GuildListAtTheCaps, TheLargestGuildListAndMemberListFitTheOutgoingLimit) {
  const Limits limits;
  SqliteStore store(":memory:");
  store.begin_batch();
  const UserId owner = *store.create_user({"owner", "h", "", "", ""});
  std::string first_guild;
  for (std::size_t g = 0; g < limits.max_guilds_joined_per_user; ++g) {
    GuildId id = std::to_string(10000000 + g) + "aaaaaaaa";
    ASSERT_TRUE(store.create_guild(id, longest_name, owner, longest_name));
    store.update_guild(id, {longest_name, longest_description, std::nullopt});
    std::vector<CategoryId> categories;
    for (std::size_t c = 0; c < limits.max_categories_per_guild; ++c) {
      categories.push_back(store.add_category(id, longest_name).id);
    }
    // Every channel under a category, where it goes out twice.
    for (std::size_t c = 1; c < limits.max_channels_per_guild; ++c) {
      store.add_channel(id, longest_name, ChannelType::voice, categories.at(c % categories.size()));
    }
    for (std::size_t r = 0; r < limits.max_roles_per_guild; ++r)
      store.add_role(id, longest_name, "#ffffff", true);
    if (first_guild.empty()) first_guild = id;
  }
  const std::string longest_username(max_username_bytes, '"');
  const auto roles = store.guild(first_guild)->roles;
  for (std::size_t m = 1; m < limits.max_members_per_guild; ++m) {
    const std::string name = std::to_string(m) + longest_username.substr(std::to_string(m).size());
    const UserId member = *store.create_user({name, "h", "", "", ""});
    store.add_member(first_guild, member, Rank::moderator);
    for (const RoleRecord& role : roles) store.add_member_role(first_guild, member, role.id);
  }
  store.commit_batch();

  const GuildSize size = store.guild_size(first_guild);
  EXPECT_EQ(size.channels, limits.max_channels_per_guild);
  EXPECT_EQ(size.members, limits.max_members_per_guild);
  const std::string guilds = relay_message::guilds_list(store.guilds_of(owner));
  const std::string members = relay_message::guild_members(store.members(first_guild), NobodyOnline{});
  EXPECT_LE(guilds.size(), limits.max_queued_bytes / 2);
  EXPECT_LE(members.size(), limits.max_queued_bytes / 2);
  EXPECT_GT(guilds.size(), limits.max_queued_bytes / 4);  // the case is as large as it is meant to be
}

}  // namespace
}  // namespace velto::relay
