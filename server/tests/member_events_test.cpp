// Joining and leaving a guild: who hears of it, what leaving takes away, and who may not leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay_fixture.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

// alice owns "Home" (two connections) and bob is in it; carol (two connections) and dave are not.
class MemberEventsTest : public RelayFixture {
 protected:
  // Alice creates the guild, and bob joins using the guild id as the invite code.
  MemberEventsTest() {
    send(alice, {{"type", "CREATE_GUILD"}, {"name", "Home"}});
    // The first frame alice receives carries the new guild; its first channel is kept for the
    // message tests.
    const json guild = alice.take().at(0)["guild"];
    id = guild["id"];
    channel = guild["channels"][0]["id"];
    send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
    // Drains every client's setup frames, including the join events, so each test sees only what
    // it causes.
    for (const Client* client : everyone()) client->take();
  }

  // Every client of the fixture in a fixed order, used to check that nobody else received
  // anything.
  [[nodiscard]] std::vector<const Client*> everyone() const {
    return {&alice, &alice_phone, &bob, &carol, &carol_phone, &dave};
  }
  // Looks the user up in the store directly; value throws if the name is unknown, which fails the
  // test.
  json id_of(const std::string& name) { return raw(store_.user_by_name(name).value().id); }
  json leave(const json& guild) { return {{"type", "LEAVE_GUILD"}, {"guildId", guild}}; }
  // Asks through the given client's own connection and returns the members list from its first
  // reply, so it also drains that reply.
  json members_seen_by(const Client& client) {
    send(client, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
    return client.take().at(0)["members"];
  }

  // Two connections each for alice and carol let tests check that every connection of a user is
  // told, not only the one that acted.
  Client alice = signed_in("alice");
  Client alice_phone = signed_in("alice");
  Client bob = signed_in("bob");
  Client carol = signed_in("carol");
  Client carol_phone = signed_in("carol");
  Client dave = signed_in("dave");
  json id;
  json channel;
};

TEST_F(MemberEventsTest, EveryConnectionOfTheOtherMembersHearsWhoJoined) {
  send(carol, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
  EXPECT_EQ(carol.take().at(0)["type"], "GUILD_CREATED");
  // The member object carries the id under both user_id and userId, and the same object must be
  // the last entry in alice's members list.
  const json joined = {{"type", "MEMBER_JOINED"},
                       {"guildId", id},
                       {"member",
                        {{"user_id", id_of("carol")},
                         {"userId", id_of("carol")},
                         {"username", "carol"},
                         {"online", true},
                         {"roles", json::array()},
                         {"role", "member"}}}};
  // Each connection of the existing members gets exactly one frame, the join event, while carol's
  // other connection and dave get none.
  for (const Client* member : {&alice, &alice_phone, &bob})
    EXPECT_EQ(member->take(), std::vector<json>{joined});
  EXPECT_TRUE(carol_phone.take().empty());
  EXPECT_TRUE(dave.take().empty());
  EXPECT_EQ(members_seen_by(alice).back(), joined["member"]);

  send(carol_phone, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});  // already in: nobody hears of it
  EXPECT_EQ(carol_phone.take(), std::vector<json>{error_frame("Already a member of this guild")});
  for (const Client* client : everyone()) EXPECT_TRUE(client->take().empty());
}

TEST_F(MemberEventsTest, LeavingTellsTheLeaverAndThoseWhoStayAndTakesTheRolesAlong) {
  send(carol, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
  // Carol is given a role before leaving, so the rejoin at the end can show that leaving removed
  // it.
  send(alice, {{"type", "CREATE_ROLE"}, {"guildId", id}, {"name", "Crew"}, {"color", "#99aab5"}});
  const json role = alice.take().back()["role"]["id"];
  send(alice,
       {{"type", "ADD_MEMBER_ROLE"}, {"guildId", id}, {"targetUserId", id_of("carol")}, {"roleId", role}});
  for (const Client* client : everyone()) client->take();

  // Both of the leaver's connections get GUILD_LEFT, the remaining members get MEMBER_LEFT, and
  // dave, never a member, gets nothing.
  send(carol, leave(id));
  const json left = {{"type", "GUILD_LEFT"}, {"guildId", id}};
  EXPECT_EQ(carol.take(), std::vector<json>{left});
  EXPECT_EQ(carol_phone.take(), std::vector<json>{left});
  const json member_left = {{"type", "MEMBER_LEFT"}, {"guildId", id}, {"userId", id_of("carol")}};
  for (const Client* member : {&alice, &alice_phone, &bob}) {
    EXPECT_EQ(member->take(), std::vector<json>{member_left});
  }
  EXPECT_TRUE(dave.take().empty());

  // Two members remain, alice and bob.
  EXPECT_EQ(members_seen_by(alice).size(), 2U);
  send(carol, {{"type", "FETCH_GUILDS"}});
  EXPECT_EQ(carol.take().at(0)["guilds"], json::array());
  // After leaving, carol's request for the channel is refused as not found, and bob's later
  // message there reaches neither of her connections.
  send(carol, {{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", channel}});
  EXPECT_EQ(carol.take(), std::vector<json>{error_frame("Channel not found")});
  send(bob, {{"type", "SEND_GUILD_MSG"}, {"channelId", channel}, {"content", "after you left"}});
  EXPECT_TRUE(carol.take().empty());
  EXPECT_TRUE(carol_phone.take().empty());

  send(carol, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});  // back again, without the old role
  carol.take();
  // The rejoined member is last in the list, and its roles are empty.
  EXPECT_EQ(members_seen_by(carol).back()["roles"], json::array());
}

TEST_F(MemberEventsTest, TheOwnerAndOutsidersCannotLeaveAndNobodyHearsOfIt) {
  struct Case {
    const Client* from;
    json request;
    const char* message;
  };
  // The owner, a non-member, and a guild id that does not exist are each refused; dave's request
  // and the unknown id get the same message.
  const std::vector<Case> cases = {
      {&alice, leave(id), "The owner cannot leave their own server"},
      {&dave, leave(id), "Guild not found"},
      {&bob, leave("Nothing0guild"), "Guild not found"},
  };
  for (const Case& c : cases) {
    send(*c.from, c.request);
    EXPECT_EQ(c.from->take(), std::vector<json>{error_frame(c.message)}) << c.request;
    // Apart from the error sent to the requester, no client receives anything for a refused leave.
    for (const Client* client : everyone()) EXPECT_TRUE(client->take().empty()) << c.request;
  }
  // None of the refusals changed membership: alice and bob are both still in.
  EXPECT_EQ(members_seen_by(bob).size(), 2U);

  // A real leave by bob; a second leave after it is refused just like an outsider's.
  send(bob, leave(id));
  bob.take();
  send(bob, leave(id));  // gone already
  EXPECT_EQ(bob.take(), std::vector<json>{error_frame("Guild not found")});
}

}  // namespace
}  // namespace velto::relay
