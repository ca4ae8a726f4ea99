// The relay against the wire vectors shared with the interface (protocol/vectors): it accepts what
// the client writes, refuses the bad frames with an "ERROR", and everything it sends carries what
// the client requires.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "relay_fixture.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::json;
using testing::RelayFixture;

// The directory comes from the VELTO_PROTOCOL_VECTORS build definition. A file that cannot be
// opened leaves the stream empty, so json::parse throws and the test fails instead of running over
// no vectors.
json read_vectors(const std::string& file) {
  std::ifstream in(std::string(VELTO_PROTOCOL_VECTORS) + "/" + file);
  return json::parse(in);
}

// A case travels as its exact "text", or as the compact text of its "frame".
std::string text_of(const json& vector) {
  // dump() with no indent gives the compact form. A "text" member lets a vector carry bytes that
  // no JSON value would dump to.
  return vector.contains("text") ? vector["text"].get<std::string>() : vector["frame"].dump();
}

TEST(WireVectors, EveryRequestTheClientWritesDecodes) {
  for (const json& vector : read_vectors("requests.json")["good"]) {
    // This passes only when the variant from decode_request holds a Request, whatever other
    // alternatives it may have.
    EXPECT_TRUE(std::holds_alternative<Request>(decode_request(vector["json"].get<std::string>())))
        << vector["name"];
  }
}

class RelayAgainstVectors : public RelayFixture {};

TEST_F(RelayAgainstVectors, RefusesEachBadRequestWithOneError) {
  const Client sender = signed_in("ann");
  // The bystander is signed in only to show that a refused frame reaches nobody else. It is
  // checked once, after every bad vector has been sent.
  const Client bystander = signed_in("bob");
  for (const json& vector : read_vectors("requests.json")["bad"]) {
    send_text(sender, text_of(vector));
    const auto frames = sender.take();
    // This is an ASSERT because frames[0] is read next: zero frames or several frames stop the
    // test at the first vector that causes them.
    ASSERT_EQ(frames.size(), 1U) << vector["name"];
    EXPECT_EQ(frames[0]["type"], "ERROR") << vector["name"];
    EXPECT_TRUE(frames[0]["message"].is_string()) << vector["name"];
    // The exact wording is compared only when the vector pins it; otherwise any string message is
    // enough.
    if (vector.contains("message")) {
      EXPECT_EQ(frames[0]["message"], vector["message"]) << vector["name"];
    }
  }
  EXPECT_TRUE(bystander.take().empty());
}

// Checks a value against a kind of the vectors' tables; says what is wrong, or nothing.
std::string kind_problem(const json& value, const std::string& kind, const json& records);

// Walks the member table of a message or record. A key ending in "[]" names an optional array
// whose elements must each be of the given kind; any other key is required. The first problem
// found is returned, prefixed with its path. For example, {"channels[]":"Channel"} passes an
// object with no channels at all, but an element missing a required member gives "channels[]: name
// is missing".
std::string members_problem(const json& object, const json& members, const json& records) {
  if (!object.is_object()) return "not an object";
  for (const auto& [member, kind] : members.items()) {
    if (member.ends_with("[]")) {
      const std::string list = member.substr(0, member.size() - 2);
      if (!object.contains(list)) continue;
      if (!object[list].is_array()) return list + " is not an array";
      for (const json& element : object[list]) {
        if (auto problem = kind_problem(element, kind, records); !problem.empty())
          return list + "[]: " + problem;
      }
    } else if (!object.contains(member)) {
      return member + " is missing";
    } else if (auto problem = kind_problem(object[member], kind, records); !problem.empty()) {
      return member + ": " + problem;
    }
  }
  return "";
}

// The built-in kinds are tested first. Any other kind must name an entry in the records table, and
// that entry's members are checked by recursion through members_problem. An unknown kind is
// reported, not passed.
std::string kind_problem(const json& value, const std::string& kind, const json& records) {
  if (kind == "id") return value.is_number() || value.is_string() ? "" : "not an id";
  if (kind == "string") return value.is_string() ? "" : "not a string";
  if (kind == "name") return value.is_string() && !value.get<std::string>().empty() ? "" : "not a name";
  if (kind == "number") return value.is_number() ? "" : "not a number";
  if (kind == "array") return value.is_array() ? "" : "not an array";
  if (!records.contains(kind)) return "unknown kind " + kind;
  if (auto problem = members_problem(value, records[kind], records); !problem.empty()) return problem;
  // A Member is accepted with either spelling of the user id.
  if (kind == "Member" && !value.contains("user_id") && !value.contains("userId")) return "no user id";
  return "";
}

// Drives one session through every request type while recording each message type received. The
// loop at the end then requires every type listed in the vectors to have been seen, so a type
// added to the vectors without being produced here makes this test fail.
TEST_F(RelayAgainstVectors, SendsEveryMessageWithTheMembersTheClientRequires) {
  const json vectors = read_vectors("messages.json");
  std::set<std::string> seen;
  // Checks every frame the client has received since the last call, and hands them back.
  const auto check = [&](const Client& client) {
    const auto frames = client.take();
    for (const json& frame : frames) {
      const std::string type = frame["type"];
      seen.insert(type);
      EXPECT_TRUE(vectors["messages"].contains(type)) << type;
      // A type missing from the table is checked against an empty table and passes here. It is
      // caught only by the expectation just above.
      EXPECT_EQ(members_problem(frame, vectors["messages"].value(type, json::object()), vectors["records"]),
                "")
          << frame;
    }
    return frames;
  };
  const Client ann = connect();
  send(ann, {{"type", "REGISTER"}, {"username", "ann"}, {"password", "pw"}, {"publicKey", "PK"}});
  send(ann, {{"type", "LOGIN"}, {"username", "ann"}, {"password", "pw"}});
  // The wrong password and the unknown username are sent so that whatever the relay answers to
  // them is checked as well.
  send(ann, {{"type", "LOGIN"}, {"username", "ann"}, {"password", "wrong"}});
  send(ann, {{"type", "GET_ACCOUNT_PARAMS"}, {"username", "ann"}});
  send(ann, {{"type", "GET_ACCOUNT_PARAMS"}, {"username", "nobody"}});
  check(ann);
  const Client cleo = connect();
  send(cleo, testing::register_v2("cleo"));
  send(cleo, testing::login_v2("cleo"));
  send(cleo, {{"type", "GET_ACCOUNT_PARAMS"}, {"username", "cleo"}});
  check(cleo);
  Client bob = signed_in("bob");

  send(bob,
       {{"type", "SEND_MSG"}, {"recipient", "ann"}, {"content", "hi"}, {"nonce", "N"}, {"encrypted", true}});
  send(ann, {{"type", "FETCH_MSGS"}, {"withUser", "bob"}});
  send(ann, {{"type", "FETCH_CONVERSATIONS"}});
  send(ann, {{"type", "GET_PUBLIC_KEY"}, {"username", "bob"}});
  send(bob, {{"type", "SEND_FRIEND_REQUEST"}, {"recipient", "ann"}});
  send(ann, {{"type", "FETCH_FRIENDS"}});
  check(bob);
  // bob's frames are drained first. The last frame ann received must be the FETCH_FRIENDS reply,
  // and the id of its first pending request is accepted next.
  const json request = check(ann).back()["pending"][0]["id"];
  send(ann, {{"type", "ACCEPT_FRIEND_REQUEST"}, {"requestId", request}});
  send(ann, {{"type", "FETCH_FRIENDS"}});
  close(bob);
  bob = connect();
  // The session token comes from a further signed_in("bob") and is resumed on the new connection.
  send(bob, {{"type", "RESUME_SESSION"}, {"sessionToken", signed_in("bob").session_token}});
  check(ann);
  check(bob);

  send(ann, {{"type", "CREATE_GUILD"}, {"name", "Book Club"}});
  // at(0) throws if ann received nothing. The first frame after CREATE_GUILD is taken to carry the
  // guild.
  const json guild = check(ann).at(0)["guild"];
  const json id = guild["id"];
  send(bob, {{"type", "JOIN_GUILD"}, {"inviteCode", id}});
  send(ann, {{"type", "CREATE_CATEGORY"}, {"guildId", id}, {"name", "Events"}});
  // The category id is read from the last frame bob received, so bob's frames are drained here as
  // well.
  const json category = check(bob).back()["category"]["id"];
  send(ann, {{"type", "CREATE_CHANNEL"},
             {"guildId", id},
             {"name", "talk"},
             {"categoryId", category},
             {"channelType", "text"}});
  send(ann,
       {{"type", "CREATE_ROLE"}, {"guildId", id}, {"name", "Mods"}, {"color", "#99aab5"}, {"hoist", false}});
  const json role = check(bob).back()["role"]["id"];
  send(ann,
       {{"type", "UPDATE_ROLE"}, {"guildId", id}, {"roleId", role}, {"name", "M"}, {"color", "#ff0000"}});
  send(ann, {{"type", "UPDATE_GUILD"},
             {"guildId", id},
             {"name", "Book Club"},
             {"description", "We read."},
             {"systemChannelId", guild["channels"][0]["id"]}});
  send(ann, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
  // The second listed member is taken to be bob, with ann first.
  const json bob_id = check(ann).back()["members"][1]["user_id"];
  // Add, remove, then add again: both change types are sent, and bob still holds the role when it
  // is deleted below.
  for (const char* change : {"ADD_MEMBER_ROLE", "REMOVE_MEMBER_ROLE", "ADD_MEMBER_ROLE"}) {
    send(ann, {{"type", change}, {"guildId", id}, {"targetUserId", bob_id}, {"roleId", role}});
  }
  send(bob, {{"type", "FETCH_GUILDS"}});
  send(bob, {{"type", "FETCH_GUILD_MEMBERS"}, {"guildId", id}});
  send(bob, {{"type", "SEND_GUILD_MSG"}, {"channelId", guild["channels"][0]["id"]}, {"content", "hello"}});
  send(bob, {{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", guild["channels"][0]["id"]}});
  send(ann, {{"type", "DELETE_ROLE"}, {"guildId", id}, {"roleId", role}});
  send(ann, {{"type", "DELETE_CATEGORY"}, {"guildId", id}, {"categoryId", category}});
  send(bob, {{"type", "LEAVE_GUILD"}, {"guildId", id}});
  send(ann, {{"type", "REMOVE_FRIEND"}, {"friendUsername", "bob"}});
  check(ann);
  check(bob);
  close(bob);
  send(ann, testing::upgrade_account("ann", "pw"));
  check(ann);

  // Every type in the vectors' table must have arrived at least once somewhere above.
  for (const auto& [type, members] : vectors["messages"].items()) EXPECT_TRUE(seen.contains(type)) << type;
}

}  // namespace
}  // namespace velto::relay
