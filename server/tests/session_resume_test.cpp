// Session tokens: issued at every sign-in, presented as "RESUME_SESSION" on a new connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handlers/session_token.hpp"
#include "relay_fixture.hpp"
#include "store/sqlite_database.hpp"
#include "temp_dir.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

// One day, for moving the fixture clock across the thirty-day token lifetime.
constexpr auto day = std::chrono::hours(24);

json resume(const std::string& token) { return {{"type", "RESUME_SESSION"}, {"sessionToken", token}}; }
const json fetch_conversations = {{"type", "FETCH_CONVERSATIONS"}};
const json no_conversations = {{"type", "ALL_CONVERSATIONS"}, {"conversations", json::array()}};
// The same list, in the same order, that LOGIN_SUCCESS advertises. Whole-frame comparisons depend
// on the order.
const json relay_features = {"sessionResume", "guildSettings", "memberEvents", "historyPages"};

class SessionTest : public RelayFixture {
 protected:
  // Writes the friendship straight into the store. value() throws if either name has not signed in
  // or registered yet.
  void befriend(const std::string& one, const std::string& other) {
    store_.add_friendship(store_.user_by_name(one).value().id, store_.user_by_name(other).value().id);
  }
  // The answer to a resume that signed the connection in as `name`.
  json resumed(const std::string& name) {
    // userId is read back from the store, so the expected frame matches whatever id the user was
    // given.
    return {{"type", "SESSION_RESUMED"},
            {"userId", raw(store_.user_by_name(name).value().id)},
            {"username", name},
            {"features", relay_features}};
  }
  // Whether a new connection presenting the token is served as alice, signed in.
  bool resumes(const std::string& token) {
    // Returns true only when the resume answer for alice arrives and the following fetch is served
    // as a signed-in user. So it checks both that the token is accepted and that later requests
    // run as alice.
    const Client client = connect();
    send(client, resume(token));
    send(client, fetch_conversations);
    return client.take() == std::vector<json>{resumed("alice"), no_conversations};
  }
};

// Compares exact strings, so both the member order and the position of sessionToken after features
// are part of the contract. session_resumed carries no token.
TEST(SessionWire, LoginSuccessCarriesTheFeaturesAndTheTokenLast) {
  const UserRecord user{.id = UserId{7},
                        .username = "ann",
                        .password_hash = "$argon2id$",
                        .public_key = "PK",
                        .encrypted_private_key = "WRAPPED",
                        .key_nonce = "NONCE"};
  EXPECT_EQ(
      relay_message::login_success(user, "TOKEN"),
      R"({"type":"LOGIN_SUCCESS","userId":7,"username":"ann","publicKey":"PK",)"
      R"("encryptedPrivateKey":"WRAPPED","keyNonce":"NONCE",)"
      R"("features":["sessionResume","guildSettings","memberEvents","historyPages"],"sessionToken":"TOKEN"})");
  EXPECT_EQ(relay_message::session_resumed({UserId{7}, "ann"}),
            R"({"type":"SESSION_RESUMED","userId":7,"username":"ann",)"
            R"("features":["sessionResume","guildSettings","memberEvents","historyPages"]})");
}

// 32 bytes is 256 bits, and at 6 bits per base64 character with no padding that is 43 characters.
// The alphabet check allows only the URL-safe set. The stored hash must match hash_session_token
// of the text, so lookups work from the text alone.
TEST(SessionWire, TokensAre32RandomBytesAsUnpaddedBase64Url) {
  const SessionToken one = new_session_token();
  const SessionToken other = new_session_token();
  for (const SessionToken& token : {one, other}) {
    EXPECT_EQ(token.text.size(), 43U);
    EXPECT_EQ(
        token.text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token.text;
    EXPECT_EQ(token.hash, hash_session_token(token.text));
  }
  EXPECT_NE(one.text, other.text);
  EXPECT_NE(one.hash, other.hash);
}

// REGISTER_SUCCESS carries no token: only a sign-in issues one. Two sign-ins as the same user get
// two different tokens, and both stay usable.
TEST_F(SessionTest, EverySignInIssuesAFreshTokenAndRegistrationNone) {
  const Client client = connect();
  send(client, {{"type", "REGISTER"}, {"username", "alice"}, {"password", "pw-alice"}});
  EXPECT_EQ(client.take(), (std::vector<json>{{{"type", "REGISTER_SUCCESS"}}}));
  const Client first = signed_in("alice");
  const Client second = signed_in("alice");
  EXPECT_EQ(first.session_token.size(), 43U);
  EXPECT_NE(first.session_token, second.session_token);
  EXPECT_TRUE(resumes(first.session_token));  // a new sign-in does not end the earlier session
  EXPECT_TRUE(resumes(second.session_token));
}

TEST_F(SessionTest, AResumedConnectionIsAnsweredThenServedInOrderAndTellsFriends) {
  const Client alice = signed_in("alice");
  const std::string& token = alice.session_token;
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  befriend("alice", "bob");
  close(alice);
  bob.take();

  // Both requests are queued before anything runs: the fetch must see the resumed user.
  const Client desk = connect();
  // receive queues each decoded request without running it, and flush then runs them in order.
  // This proves the fetch sees the user that the resume signed in.
  relay_.receive(desk.id, decode_request(resume(token).dump()));
  relay_.receive(desk.id, decode_request(fetch_conversations.dump()));
  relay_.flush();
  EXPECT_EQ(desk.take(), (std::vector<json>{resumed("alice"), no_conversations}));
  EXPECT_EQ(bob.take(), (std::vector<json>{{{"type", "FRIEND_ONLINE"}, {"username", "alice"}}}));

  const Client phone = connect();
  send(phone, resume(token));
  EXPECT_EQ(phone.take(), std::vector<json>{resumed("alice")});
  // desk already had alice online, so a second connection does not announce her again.
  EXPECT_TRUE(bob.take().empty());  // alice was online already
  send(phone, {{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "from the phone"}});
  EXPECT_EQ(bob.take().at(0)["sender"], "alice");
  EXPECT_TRUE(carol.take().empty());

  // Each resume logs the user name, but no log line may contain the token text.
  EXPECT_EQ(std::ranges::count(log_.lines, "resumed session as alice"), 2);
  for (const std::string& line : log_.lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(SessionTest, RefusesWhatIsNoLiveTokenAndLeavesTheConnectionSignedOut) {
  std::string altered = signed_in("alice").session_token;
  // Changes the last character to a different one in either case, so the token is well formed but
  // unknown.
  altered.back() = altered.back() == 'A' ? 'B' : 'A';
  struct Case {
    std::string frame;
    const char* message;
  };
  // Tokens that are unknown, empty or never issued get the expired message. A sessionToken that is
  // missing, null or not a string is a decode failure and gets "Invalid request". In every case
  // the fetch that follows is refused as not signed in.
  const std::vector<Case> cases = {
      {resume(altered).dump(), "Session expired; sign in again"},
      {resume("").dump(), "Session expired; sign in again"},
      {resume(std::string(43, 'A')).dump(), "Session expired; sign in again"},
      {R"({"type":"RESUME_SESSION"})", "Invalid request"},
      {R"({"type":"RESUME_SESSION","sessionToken":null})", "Invalid request"},
      {R"({"type":"RESUME_SESSION","sessionToken":["x"]})", "Invalid request"},
  };
  for (const Case& c : cases) {
    const Client client = connect();
    send_text(client, c.frame);
    send(client, fetch_conversations);
    EXPECT_EQ(client.take(), (std::vector<json>{error_frame(c.message), error_frame("Not signed in")}))
        << c.frame;
  }
}

TEST_F(SessionTest, SigningOutEndsOnlyTheCallersOwnSession) {
  // Ending a session sends no answer on success or on refusal. The test instead checks whether the
  // token still resumes.
  const auto end = [](const std::string& token) {
    return json{{"type", "END_SESSION"}, {"sessionToken", token}};
  };
  const Client alice = signed_in("alice");
  const Client alice_elsewhere = signed_in("alice");
  const Client bob = signed_in("bob");

  send(bob, end(alice.session_token));  // someone else's token: left alone
  EXPECT_TRUE(bob.take().empty());
  EXPECT_TRUE(resumes(alice.session_token));

  const Client stranger = connect();
  send(stranger, end(alice.session_token));  // before any sign-in: refused like every request
  EXPECT_EQ(stranger.take(), std::vector<json>{error_frame("Not signed in")});

  send(alice, end(alice.session_token));
  EXPECT_TRUE(alice.take().empty());
  EXPECT_FALSE(resumes(alice.session_token));
  EXPECT_TRUE(resumes(alice_elsewhere.session_token));  // the other sign-in's session stays
  send(alice, end("not a token"));
  EXPECT_TRUE(alice.take().empty());
}

// A session ended from any connection closes every other connection using that token with
// policy_violation, but the connection that sent END_SESSION stays open. bob ending tablet's token
// changes nothing.
TEST_F(SessionTest, EndingASessionClosesTheOtherConnectionsSignedInWithItAtOnce) {
  const auto end = [](const std::string& token) {
    return json{{"type", "END_SESSION"}, {"sessionToken", token}};
  };
  const auto resumed_with = [this](const std::string& token) {
    const Client client = connect();
    send(client, resume(token));
    client.take();
    return client;
  };
  const Client bob = signed_in("bob");
  const Client desk = signed_in("alice");
  const Client desk_copy = resumed_with(desk.session_token);
  const Client phone = signed_in("alice");
  const Client phone_copy = resumed_with(phone.session_token);
  const Client tablet = signed_in("alice");

  send(desk_copy, end(desk.session_token));  // a copy ends it: the sign-in's own connection goes
  send(tablet, end(phone.session_token));    // ended from elsewhere: both go
  send(bob, end(tablet.session_token));      // not bob's to end
  using Closed = std::optional<CloseCode>;
  const std::vector<std::pair<const Client*, Closed>> expected = {
      {&desk, CloseCode::policy_violation},
      {&desk_copy, std::nullopt},
      {&phone, CloseCode::policy_violation},
      {&phone_copy, CloseCode::policy_violation},
      {&tablet, std::nullopt},
      {&bob, std::nullopt},
  };
  // closed_with is nullopt for a connection that is still open.
  for (const auto& [client, closed] : expected) EXPECT_EQ(client->connection->closed_with(), closed);

  // The message reaches only the alice connections still open, desk_copy and tablet, one frame
  // each. Closed ones receive nothing.
  send(bob, {{"type", "SEND_MSG"}, {"recipient", "alice"}, {"content", "still there?"}});
  for (const auto& [client, closed] : expected) {
    if (client == &bob) continue;
    EXPECT_EQ(client->take().size(), closed ? 0U : 1U) << raw(client->id);
  }
  // Only tablet's token survives, because desk's and phone's sessions were ended.
  for (const auto& [token, live] :
       {std::pair{desk.session_token, false}, {phone.session_token, false}, {tablet.session_token, true}}) {
    const Client client = connect();
    send(client, resume(token));
    EXPECT_EQ(client.take().at(0)["type"], live ? "SESSION_RESUMED" : "ERROR");
  }
}

// Expiry slides: each accepted resume restarts the thirty days. A resume exactly 30 days after the
// last use is still accepted, while 30 days and one second is refused with the expired message.
TEST_F(SessionTest, ATokenLivesThirtyDaysFromItsLastUse) {
  const std::string token = signed_in("alice").session_token;
  clock_.advance(29 * day);
  EXPECT_TRUE(resumes(token));
  clock_.advance(30 * day);  // 59 days after sign-in, 30 after the last use
  EXPECT_TRUE(resumes(token));
  clock_.advance(30 * day + std::chrono::seconds(1));
  EXPECT_FALSE(resumes(token));
  const Client client = connect();
  send(client, resume(token));
  EXPECT_EQ(client.take(), std::vector<json>{error_frame("Session expired; sign in again")});
}

TEST_F(SessionTest, FollowsTheSignInRulesOnAConnectionThatHasOneOrIsSigningIn) {
  const Client alice = signed_in("alice");
  const std::string& alice_token = alice.session_token;
  close(alice);
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  const Client dave = signed_in("dave");
  befriend("alice", "bob");
  befriend("carol", "dave");

  // A resume behind a sign-in whose password check is still running waits for it, then wins.
  const Client waiting = connect();
  // The LOGIN's password check runs in offload_, so this connection's later requests must wait
  // behind it.
  relay_.receive(waiting.id,
                 decode_request(json{{"type", "LOGIN"}, {"username", "bob"}, {"password", "pw-bob"}}.dump()));
  relay_.receive(waiting.id, decode_request(resume(alice_token).dump()));
  relay_.receive(waiting.id, decode_request(fetch_conversations.dump()));
  relay_.flush();
  // Nothing is answered while the password check is pending, not even the resume queued after it.
  EXPECT_TRUE(waiting.take().empty());
  // Finishing the check lets the second flush run the LOGIN and then the two queued requests, in
  // arrival order.
  offload_.finish_all();
  relay_.flush();
  const auto answers = waiting.take();
  ASSERT_EQ(answers.size(), 3U);
  EXPECT_EQ(answers[0]["type"], "LOGIN_SUCCESS");
  EXPECT_EQ(answers[1], resumed("alice"));
  EXPECT_EQ(answers[2], no_conversations);

  // Signed in as carol, resumed as alice: the connection changes user, and presence follows.
  send(carol, resume(alice_token));
  EXPECT_EQ(carol.take(), std::vector<json>{resumed("alice")});
  // Changing user takes the old user offline for carol's friends and brings the new one online for
  // alice's friends.
  EXPECT_EQ(dave.take(), (std::vector<json>{{{"type", "FRIEND_OFFLINE"}, {"username", "carol"}}}));
  EXPECT_EQ(bob.take(), (std::vector<json>{{{"type", "FRIEND_ONLINE"}, {"username", "alice"}}}));
  send(carol, resume(alice_token));  // the same user again changes nothing but is answered
  EXPECT_EQ(carol.take(), std::vector<json>{resumed("alice")});
  EXPECT_TRUE(bob.take().empty());
  send(carol, {{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "hi"}});
  EXPECT_EQ(bob.take().at(0)["sender"], "alice");

  // A refused token leaves a signed-in connection as it was.
  send(carol, resume("stale"));
  EXPECT_EQ(carol.take(), std::vector<json>{error_frame("Session expired; sign in again")});
  send(carol, fetch_conversations);
  // carol's connection is still alice, whose conversation with bob comes from the message above.
  EXPECT_EQ(carol.take().at(0)["conversations"], json::array({"bob"}));
}

// The database keeps each token's hash only, and sheds expired ones when new ones are issued.
struct WithDirectory {
  // This base is listed before RelayFixture, so the directory exists before RelayFixture opens the
  // database file in it, and is removed only after the fixture is gone.
  test_support::TempDir directory;
};
class StoredSessionTest : public WithDirectory, public RelayFixture {
 protected:
  StoredSessionTest() : RelayFixture(directory.file("relay.db")) {}

  std::vector<std::string> stored_hashes() {
    // Reads through a second connection to the same file, so it sees what the relay wrote. Rows
    // are sorted by last_used.
    SqliteDatabase reader(directory.file("relay.db"));
    auto query = reader.query("SELECT token_hash FROM sessions ORDER BY last_used");
    std::vector<std::string> hashes;
    while (query.step()) hashes.push_back(query.text(0));
    return hashes;
  }
  // Turns the hash bytes into a string to compare with the stored column values.
  static std::string bytes(const SessionHash& hash) { return {hash.begin(), hash.end()}; }
};

// After alice's token has expired by one second, bob's sign-in removes her row. Only bob's hash is
// left, and no token text is stored at any point.
TEST_F(StoredSessionTest, KeepsOnlyHashesAndPrunesExpiredOnesAtTheNextSignIn) {
  const std::string old_token = signed_in("alice").session_token;
  EXPECT_EQ(stored_hashes(), std::vector<std::string>{bytes(hash_session_token(old_token))});
  clock_.advance(30 * day + std::chrono::seconds(1));
  const std::string bob_token = signed_in("bob").session_token;
  EXPECT_EQ(stored_hashes(), std::vector<std::string>{bytes(hash_session_token(bob_token))});
}

}  // namespace
}  // namespace velto::relay
