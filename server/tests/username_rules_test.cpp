// User names: look-alikes of a taken name are refused or fold to it, names in any one script are
// welcome, and accounts from before the rule keep signing in.
#include <gtest/gtest.h>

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

using testing::error_frame;
using testing::json;
using testing::RelayFixture;

class UsernameRulesTest : public RelayFixture {
 protected:
  // Registers over a new connection with the password pw and returns the first frame the relay
  // sends back, which is either a success or an error frame.
  json registration(const std::string& name) {
    const auto client = connect();
    send(client, {{"type", "REGISTER"}, {"username", name}, {"password", "pw"}});
    return client.take().at(0);
  }
};

// alice is registered first so that the two kinds of refusal can be told apart. Names that fold to
// alice are refused as taken, while names with invisible, control, private-use or other-script
// characters are refused as invalid.
TEST_F(UsernameRulesTest, LookAlikesOfATakenNameAreRefused) {
  ASSERT_EQ(registration("alice")["type"], "REGISTER_SUCCESS");
  struct Case {
    const char* what;
    std::string name;
    std::string_view refusal;
  };
  const std::vector<Case> cases = {
      {"a trailing space", "alice ", error_text::invalid_username},
      {"a leading space", " alice", error_text::invalid_username},
      {"capitals", "Alice", error_text::username_taken},
      {"capitals throughout", "ALICE", error_text::username_taken},
      {"a zero-width space", "ali\u200Bce", error_text::invalid_username},
      {"a no-break space", "alice\u00A0", error_text::invalid_username},
      {"a no-break space inside", "ali\u00A0ce", error_text::invalid_username},
      {"a Cyrillic a", "\u0430lice", error_text::invalid_username},
      {"a Greek omicron", "b\u03BFb", error_text::invalid_username},
      {"a right-to-left override", "\u202Eecila", error_text::invalid_username},
      {"a next-line control", "alice\u0085", error_text::invalid_username},
      {"a byte-order mark", "\uFEFFalice", error_text::invalid_username},
      {"a line separator", "ali\u2028ce", error_text::invalid_username},
      {"a zero-width joiner", "ali\u200Dce", error_text::invalid_username},
      {"a soft hyphen", "ali\u00ADce", error_text::invalid_username},
      {"a private-use character", "alice\uE000", error_text::invalid_username},
  };
  // No case is accepted, so alice stays the only account and every case meets the same state. Each
  // case's description labels its failure.
  for (const Case& c : cases) EXPECT_EQ(registration(c.name), error_frame(c.refusal)) << c.what;
}

TEST_F(UsernameRulesTest, NamesInEachScriptAreWelcomeAndFoldWithoutCaseOrComposition) {
  // No two of these may fold together, or the later one would be refused as taken. bob_2 and
  // Ann-Marie show that digits, underscores and hyphens pass.
  const std::vector<std::string> names = {
      "Zoë",  "Jürgen Müller", "Ångström", "Σωκράτης", "Дмитрий",   "王小明",     "やまだ たろう",
      "محمد", "דוד",           "김민준",   "bob_2",    "Ann-Marie", "EMİ\u0316R",
  };
  for (const std::string& name : names) EXPECT_EQ(registration(name)["type"], "REGISTER_SUCCESS") << name;
  struct Fold {
    const char* what;
    std::string name;
  };
  const std::vector<Fold> folds = {
      {"Greek in capitals", "ΣΩΚΡΆΤΗΣ"},
      {"Cyrillic in capitals", "ДМИТРИЙ"},
      {"an accent decomposed", "Zoe\u0308"},
      {"an accent decomposed and capitals", "JU\u0308RGEN MU\u0308LLER"},
      // The fold of "İ" ends in a dot above, which belongs after the mark below.
      {"a dotted capital I before a mark below, written small", "emi\u0316\u0307r"},
  };
  // Each spelling must match a name registered above, so it comes back as username_taken rather
  // than as invalid.
  for (const Fold& f : folds)
    EXPECT_EQ(registration(f.name), error_frame(error_text::username_taken)) << f.what;
  // Each signs in by the name it registered.
  for (const std::string& name : {std::string("Zoë"), std::string("王小明")}) {
    // A new connection for each login, using the same password pw as at registration.
    const auto client = connect();
    send(client, {{"type", "LOGIN"}, {"username", name}, {"password", "pw"}});
    EXPECT_EQ(client.take().at(0)["type"], "LOGIN_SUCCESS") << name;
  }
}

// Two accounts from before the rule whose names now fold together: both keep their names and sign
// in, and neither name can be taken again in any case.
TEST(UsernameKeysUpgrade, AccountsFromBeforeKeepTheirNamesAndTheirNamesStayTaken) {
  // The TempDir from test_support, not the one in velto::relay::testing; only file() is used here.
  const test_support::TempDir dir;
  const std::string path = dir.file("relay.db");
  {
    // The store is closed at the end of this block, before the raw edit below opens the file.
    SqliteStore store(path);
    ASSERT_TRUE(store.create_user({"alice", "h1", "", "", ""}));
  }
  // In one transaction it runs testing::undo_username_keys, adds a second account spelled ALICE
  // with hash h2, and sets user_version to 5, so that the file holds two names that now fold
  // together.
  SqliteDatabase(path).execute(
      std::string("BEGIN;") + testing::undo_username_keys +
      "INSERT INTO users (username, password_hash, public_key, encrypted_private_key, "
      "key_nonce) VALUES ('ALICE', 'h2', '', '', '');"
      "PRAGMA user_version = 5; COMMIT;");
  // Reopening the store on that file is the upgrade under test.
  SqliteStore store(path);
  // Exact lookups still find each account's own row, told apart by its hash.
  EXPECT_EQ(store.user_by_name("alice").value().password_hash, "h1");
  EXPECT_EQ(store.user_by_name("ALICE").value().password_hash, "h2");
  // Every case spelling counts as taken, and create_user returns nullopt rather than adding a
  // third account.
  for (const char* name : {"alice", "ALICE", "Alice"}) {
    EXPECT_TRUE(store.username_taken(name)) << name;
    EXPECT_EQ(store.create_user({name, "h3", "", "", ""}), std::nullopt) << name;
  }
  // An unrelated name can still be created after the upgrade.
  EXPECT_TRUE(store.create_user({"bob", "h", "", "", ""}).has_value());
}

}  // namespace
}  // namespace velto::relay
