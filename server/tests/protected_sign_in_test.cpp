// Accounts of version 2: the client sends a key it derives from the password, never the password,
// and the relay keeps only a slow hash of that key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlers/input_rules.hpp"
#include "relay_fixture.hpp"
#include "store/sqlite_database.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

using testing::auth_key_of;
using testing::Client;
using testing::error_frame;
using testing::json;
using testing::login_v2;
using testing::register_v2;
using testing::RelayFixture;
using testing::upgrade_account;

const json wrong_credentials = error_frame("Invalid username or password");
const json too_many_failures = error_frame("Too many failed sign-ins; try again later");
const json upgraded = {{"type", "ACCOUNT_UPGRADED"}};

json login(const std::string& name, const std::string& password) {
  return {{"type", "LOGIN"}, {"username", name}, {"password", password}};
}
json login_v2_with(const std::string& name, const std::string& auth_key) {
  return {{"type", "LOGIN_V2"}, {"username", name}, {"authKey", auth_key}};
}
json params_of(const std::string& name) { return {{"type", "GET_ACCOUNT_PARAMS"}, {"username", name}}; }

// On a file, so that a second relay can start on it. One failed sign-in per address is allowed, so
// whether an attempt counted shows at the next one from the same address.
struct WithDirectory {
  test_support::TempDir directory;
};
class ProtectedSignInTest : public WithDirectory, public RelayFixture {
 protected:
  ProtectedSignInTest() : RelayFixture(directory.file("relay.db"), Limits{.failed_logins_per_address = 1}) {}

  // "old" registered the old way, with its password; "new" with a derived key.
  void SetUp() override {
    const Client client = connect("192.0.2.100");
    send(client, {{"type", "REGISTER"}, {"username", "old"}, {"password", "pw-old"}});
    send(client, register_v2("new"));
    ASSERT_EQ(client.take(),
              (std::vector<json>{{{"type", "REGISTER_SUCCESS"}}, {{"type", "REGISTER_SUCCESS"}}}));
  }

  // What `request` gets on a new connection from `address`.
  std::vector<json> answer(const json& request, const std::string& address = "192.0.2.1") {
    const Client client = connect(address);
    send(client, request);
    return client.take();
  }

  // What a relay started afresh on the same database answers.
  json answer_after_restart(const json& request) {
    SqliteStore store(directory.file("relay.db"));
    Relay relay({store, offload_, clock_, log_}, {},
                PasswordHasher({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}));
    const auto connection = std::make_shared<testing::FakeConnection>();
    relay.open(ConnectionId{1}, connection, "192.0.2.1");
    relay.receive(ConnectionId{1}, decode_request(request.dump()));
    relay.flush();
    return connection->take().at(0);
  }
};

TEST_F(ProtectedSignInTest, EachAccountSignsInOnlyTheWayItsVersionSaysAndEveryFailureCounts) {
  const json old_right = login("old", "pw-old");
  const json new_right = login_v2("new");
  struct Case {
    std::string what;
    json attempt;
    json retry;  // the right sign-in afterwards, from the same address
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"a derived key", new_right, new_right, true},
      {"a password", old_right, old_right, true},
      {"a wrong derived key", login_v2_with("new", auth_key_of("other")), new_right, false},
      {"a derived key that is not Base64", login_v2_with("new", "?"), new_right, false},
      {"a password for an account of version 2", login("new", "pw-new"), new_right, false},
      {"the derived key's text as its password", login("new", auth_key_of("new")), new_right, false},
      {"a derived key for an account of version 1", login_v2_with("old", auth_key_of("old")), old_right,
       false},
      {"a derived key for an unknown name", login_v2("nobody"), new_right, false},
  };
  int address = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = "198.51.100." + std::to_string(++address);
    const auto frames = answer(c.attempt, from);
    ASSERT_EQ(frames.size(), 1U);
    const auto retried = answer(c.retry, from);
    ASSERT_EQ(retried.size(), 1U);
    if (c.accepted) {
      EXPECT_EQ(frames[0]["type"], "LOGIN_SUCCESS");
      EXPECT_EQ(retried[0]["type"], "LOGIN_SUCCESS");
    } else {
      EXPECT_EQ(frames[0], wrong_credentials);
      EXPECT_EQ(retried[0], too_many_failures);
    }
  }
}

TEST_F(ProtectedSignInTest, ASignInWithTheDerivedKeyReturnsTheWrappedKeyAndAToken) {
  const json registered = register_v2("new");
  const auto frames = answer(login_v2("new"));
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0]["type"], "LOGIN_SUCCESS");
  EXPECT_EQ(frames[0]["username"], "new");
  for (const char* member : {"publicKey", "encryptedPrivateKey", "keyNonce"}) {
    EXPECT_EQ(frames[0][member], registered[member]) << member;
  }
  EXPECT_EQ(frames[0]["features"], json({"sessionResume", "guildSettings", "memberEvents", "historyPages"}));
  const Client again = connect();
  send(again, {{"type", "RESUME_SESSION"}, {"sessionToken", frames[0]["sessionToken"]}});
  send(again, {{"type", "FETCH_CONVERSATIONS"}});
  const auto resumed = again.take();
  ASSERT_EQ(resumed.size(), 2U);
  EXPECT_EQ(resumed[0]["type"], "SESSION_RESUMED");
  EXPECT_EQ(resumed[0]["userId"], frames[0]["userId"]);
  EXPECT_EQ(resumed[1], (json{{"type", "ALL_CONVERSATIONS"}, {"conversations", json::array()}}));
}

TEST_F(ProtectedSignInTest, RegistersOnlyNewGoodNamesEitherWay) {
  json bad_name = register_v2("x");
  bad_name["username"] = "ann@example.org";
  struct Case {
    json request;
    const char* message;
  };
  const std::vector<Case> cases = {
      {register_v2("old"), "Username already taken"},
      {register_v2("new"), "Username already taken"},
      {{{"type", "REGISTER"}, {"username", "new"}, {"password", "pw"}}, "Username already taken"},
      {bad_name, "Invalid username"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answer(c.request), std::vector<json>{error_frame(c.message)}) << c.request;
}

TEST_F(ProtectedSignInTest, AnUpgradeNeedsThePasswordOnceAndThenOnlyTheDerivedKeySignsIn) {
  const std::string right = "the account's password";
  struct Case {
    std::string what;
    std::vector<std::string> passwords;  // one upgrade request for each
    std::vector<json> replies;
    bool upgraded;
  };
  const std::vector<Case> cases = {
      {"the right password", {right}, {upgraded}, true},
      {"a wrong password", {"wrong"}, {wrong_credentials}, false},
      {"twice", {right, right}, {upgraded, error_frame("Account already upgraded")}, true},
      {"after a wrong password, from the same address",
       {"wrong", right},
       {wrong_credentials, too_many_failures},
       false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "user" + std::to_string(++serial);
    const std::string password = "pw-" + name;  // what signed_in() registers with
    const Client client = signed_in(name, "203.0.113." + std::to_string(serial));
    std::vector<json> replies;
    for (const std::string& attempt : c.passwords) {
      send(client, upgrade_account(name, attempt == right ? password : attempt));
      for (const json& frame : client.take()) replies.push_back(frame);
    }
    EXPECT_EQ(replies, c.replies);

    EXPECT_EQ(answer(params_of(name)).at(0)["version"], c.upgraded ? 2 : 1);
    const auto by_password = answer(login(name, password), "198.51.100." + std::to_string(serial));
    const auto by_key = answer(login_v2(name), "198.51.100." + std::to_string(100 + serial));
    EXPECT_EQ(by_password.at(0)["type"], c.upgraded ? "ERROR" : "LOGIN_SUCCESS");
    EXPECT_EQ(by_key.at(0)["type"], c.upgraded ? "LOGIN_SUCCESS" : "ERROR");
    if (c.upgraded) {
      const json upgrade = upgrade_account(name, password);
      EXPECT_EQ(by_key[0]["encryptedPrivateKey"], upgrade["encryptedPrivateKey"]);
      EXPECT_EQ(by_key[0]["keyNonce"], upgrade["keyNonce"]);
    }
  }
}

TEST_F(ProtectedSignInTest, OnlyASignedInAccountOfVersionOneUpgrades) {
  const Client stranger = connect();
  const Client derived = connect();
  send(derived, login_v2("new"));
  derived.take();
  send(stranger, upgrade_account("old", "pw-old"));
  EXPECT_EQ(stranger.take(), std::vector<json>{error_frame("Not signed in")});
  send(derived, upgrade_account("new", "pw-new"));
  EXPECT_EQ(derived.take(), std::vector<json>{error_frame("Account already upgraded")});
}

TEST_F(ProtectedSignInTest, TellsEachNameHowToSignInWithoutTellingWhichNamesAreFree) {
  const json registered = register_v2("new");
  const json real = answer(params_of("new")).at(0);
  EXPECT_EQ(real, (json{{"type", "ACCOUNT_PARAMS"},
                        {"username", "new"},
                        {"version", 2},
                        {"salt", registered["salt"]},
                        {"opsLimit", 3},
                        {"memLimit", 268435456}}));
  EXPECT_EQ(answer(params_of("old")),
            (std::vector<json>{{{"type", "ACCOUNT_PARAMS"}, {"username", "old"}, {"version", 1}}}));

  // A free name reads like an account made with the clients' default limits: only its salt differs.
  const json decoy = answer(params_of("nobody")).at(0);
  json like_real = real;
  like_real["username"] = "nobody";
  like_real["salt"] = decoy["salt"];
  EXPECT_EQ(decoy, like_real);
  EXPECT_TRUE(valid_base64_of(decoy["salt"].get<std::string>(), kdf_salt_bytes));
  EXPECT_NE(decoy["salt"], real["salt"]);
  for (const char* other : {"nobody2", "Nobody", "nobody "}) {
    EXPECT_NE(answer(params_of(other)).at(0)["salt"], decoy["salt"]) << other;
  }
  EXPECT_EQ(answer(params_of("nobody")).at(0), decoy);
  EXPECT_EQ(answer_after_restart(params_of("nobody")), decoy);

  // Behind a sign-in, answered after it, in the order asked.
  const Client busy = connect();
  pipeline(busy, {login_v2("new"), params_of("nobody")});
  const auto answers = busy.take();
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0]["type"], "LOGIN_SUCCESS");
  EXPECT_EQ(answers[1], decoy);
}

TEST_F(ProtectedSignInTest, KeepsOnlyASlowHashOfTheDerivedKeyAndLogsNeither) {
  const Client old = signed_in("old");
  send(old, upgrade_account("old", "pw-old"));
  ASSERT_EQ(old.take(), std::vector<json>{upgraded});
  SqliteDatabase reader(directory.file("relay.db"));
  for (const std::string name : {"new", "old"}) {
    SCOPED_TRACE(name);
    auto query = reader.query(
        "SELECT password_hash, public_key, encrypted_private_key, key_nonce, kdf_salt FROM users "
        "WHERE username = ?");
    ASSERT_TRUE(query.bind(name).step());
    const std::string hash = query.text(0);
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_TRUE(PasswordHasher::verify(hash, auth_key_of(name)));
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(query.text(column).find(auth_key_of(name)), std::string::npos) << column;
    }
  }
  for (const std::string& line : log_.lines) {
    EXPECT_EQ(line.find(auth_key_of("new")), std::string::npos) << line;
    EXPECT_EQ(line.find("pw-old"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace velto::relay
