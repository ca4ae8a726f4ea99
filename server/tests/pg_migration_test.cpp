// Moving a single relay's SQLite database into a new PostgreSQL store.
#include "store/pg_migration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_server.hpp"
#include "store/pg_store.hpp"
#include "store/sqlite_database.hpp"
#include "store/sqlite_store.hpp"
#include "store/store_error.hpp"
#include "store_error_text.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

using test_support::TempDir;
using namespace std::string_literals;

// The fourth name is never created, so everything() also checks that a missing user prints "none".
const std::vector<std::string> users = {"alice", "bob", "carol", "dave"};
// The first 8 characters of each id are what everything() looks up as an invite code. carry_on
// later makes a guild whose first 8 characters match the first id.
const std::vector<GuildId> guilds = {"Migr0001aaaaaaaa", "Migr0002aaaaaaaa"};
// Each session carries its last-used time, which everything() passes back when it uses the
// session.
const std::vector<std::pair<SessionHash, std::int64_t>> sessions = {{SessionHash{1}, 1000},
                                                                    {SessionHash{2}, 2000}};
constexpr std::int64_t window_start = 1'700'000'000;

// A relay's worth of everything: accounts of both versions, sessions, conversations, friends and
// requests, guilds with categories, channels, roles and their members, messages and quota windows.
void seed(Store& store) {
  // The accounts come in three kinds: one made without KDF parameters, one made with them, and one
  // made without keys and upgraded later.
  const UserId alice = *store.create_user({"alice", "$argon2id$a", "pk-a", "wrapped-a", "nonce-a"});
  const UserId bob =
      *store.create_user({"bob", "$argon2id$b", "pk-b", "wrapped-b", "nonce-b", KdfParams{"SALT", 3, 65536}});
  const UserId carol = *store.create_user({"carol", "$argon2id$c", "", "", ""});
  store.upgrade_account(carol, {"$argon2id$c2", {"CSALT", 2, 8192}, "wrapped-c2", "nonce-c2"});
  store.relay_secret();
  store.add_session(sessions[0].first, alice, sessions[0].second);
  store.add_session(sessions[1].first, bob, sessions[1].second);

  store.add_direct_message({alice, bob, "hello", 1, false, {}, {}, {}});
  store.add_direct_message({bob, alice, "c2VhbGVk", 2, true, "NONCE", "PKB", "PKA"});
  // The "s" suffix makes a std::string that keeps the embedded NUL, which a plain literal would
  // cut short.
  store.add_direct_message({carol, alice, "nul \0 and \t tab"s, 3, false, {}, {}, {}});
  store.add_friendship(alice, bob);
  store.add_friend_request(carol, alice);
  // A request is made and then deleted, so the copy must leave out deleted rows and still hand out
  // the same next ids.
  const FriendRequestId withdrawn = *store.add_friend_request(carol, bob);
  store.delete_friend_request(withdrawn);

  store.create_guild(guilds[0], "First", alice, "general");
  store.create_guild(guilds[1], "Second", bob, "lobby");
  store.add_member(guilds[0], carol, Rank::member);
  store.add_member(guilds[0], bob, Rank::admin);
  store.add_member(guilds[1], alice, Rank::member);
  const CategoryRecord talk = store.add_category(guilds[0], "Talk");
  // This category is deleted while it still holds a channel. Whatever the store then does with
  // that channel must come out the same after the copy.
  const CategoryRecord gone = store.add_category(guilds[0], "Gone");
  const ChannelRecord voice = store.add_channel(guilds[0], "voice", ChannelType::voice, talk.id);
  store.add_channel(guilds[0], "orphan", ChannelType::text, gone.id);
  store.delete_category(guilds[0], gone.id);
  const RoleRecord mods = store.add_role(guilds[0], "Mods", "#ff0000", true);
  const RoleRecord crew = store.add_role(guilds[0], "Crew", "#00ff00", false);
  store.update_role(guilds[0], crew.id, {"Crew", "#00ff00", std::nullopt, 7});
  store.add_member_role(guilds[0], carol, crew.id);
  store.add_member_role(guilds[0], carol, mods.id);
  store.add_member_role(guilds[0], bob, mods.id);
  store.update_guild(guilds[0], {"First", "About us", voice.id});
  const ChannelId general = store.guild(guilds[0])->channels[0].id;
  store.add_guild_message(general, alice, "first!", 4);
  store.add_guild_message(general, carol, "\u00e9t\u00e9", 5);
  // Three counts go into one window, so the window rows have data to copy.
  for (int sent = 0; sent < 3; ++sent) store.count_message(alice, window_start, 60, 10);
}

std::ostream& operator<<(std::ostream& out, const std::optional<std::string>& text) {
  return out << (text ? "'" + *text + "'" : "none");
}

// What the store answers about everything seed() made, as text to compare. Nothing here changes
// the store: each session is used at the time it was last used.
std::string everything(Store& store) {
  // Output follows a fixed order, so two stores holding the same data print identical text.
  std::ostringstream out;
  std::vector<UserId> ids;
  for (const std::string& name : users) {
    const auto user = store.user_by_name(name);
    if (!user) {
      out << name << ": none\n";
      continue;
    }
    ids.push_back(user->id);
    out << name << ": " << raw(user->id) << " " << user->password_hash << " " << user->public_key << " "
        << user->encrypted_private_key << " " << user->key_nonce << " kdf "
        << (user->kdf ? user->kdf->salt + " " + std::to_string(user->kdf->ops_limit) + " " +
                            std::to_string(user->kdf->mem_limit)
                      : "none")
        << " stored " << store.stored_bytes(user->id) << " partners";
    for (const std::string& partner : store.conversation_partners(user->id)) out << " " << partner;
    out << " friends";
    for (const UserRef& other : store.friends_of(user->id)) out << " " << other.username;
    out << " requests";
    for (const auto& request : store.incoming_friend_requests(user->id)) {
      out << " " << raw(request.id) << ":" << request.sender.username;
    }
    out << " guilds";
    for (const GuildRecord& guild : store.guilds_of(user->id)) out << " " << guild.id;
    out << "\n";
  }
  for (std::size_t one = 0; one < ids.size(); ++one) {
    // other starts at one, so each pair of users is read once, and so is each user with itself.
    for (std::size_t other = one; other < ids.size(); ++other) {
      for (const auto& m : store.direct_messages(ids[one], ids[other], 100, std::nullopt)) {
        out << "dm " << raw(m.id) << " " << m.sender << ">" << m.recipient << " '" << m.content << "' "
            << m.timestamp << " " << m.encrypted << " " << m.nonce << " " << m.sender_public_key << " "
            << m.recipient_public_key << "\n";
      }
    }
  }
  for (const auto& [hash, last_used] : sessions) {
    const auto user = store.use_session(hash, last_used, last_used);
    out << "session " << (user ? user->username : "none") << " "
        << store.use_session(hash, last_used, last_used + 1).has_value() << "\n";
  }
  const RelaySecret secret = store.relay_secret();
  out << "secret " << std::string(secret.begin(), secret.end()) << "\n";
  for (const GuildId& id : guilds) {
    const auto guild = store.guild(id);
    if (!guild) {
      out << id << ": none\n";
      continue;
    }
    out << id << ": " << guild->name << " '" << guild->description << "' notices "
        << (guild->system_channel ? raw(*guild->system_channel) : 0) << " by code "
        << store.guild_by_invite_code(id.substr(0, 8)).value_or("none") << "\n";
    for (const auto& c : guild->channels) {
      out << " channel " << raw(c.id) << " " << c.name << " " << static_cast<int>(c.type) << " " << c.position
          << " " << (c.category ? raw(*c.category) : 0) << " messages";
      for (const auto& m : store.channel_messages(c.id, 100, std::nullopt)) {
        out << " " << raw(m.id) << ":" << m.sender << ":" << m.content << ":" << m.timestamp;
      }
      out << "\n";
    }
    for (const auto& c : guild->categories)
      out << " category " << raw(c.id) << " " << c.name << " " << c.position << "\n";
    for (const auto& r : guild->roles) {
      out << " role " << raw(r.id) << " " << r.name << " " << r.color << " " << r.hoist << " " << r.position
          << "\n";
    }
    for (const auto& m : store.members(id)) {
      out << " member " << m.user.username << " " << static_cast<int>(m.rank) << " roles";
      for (const RoleId role : m.roles) out << " " << raw(role);
      out << "\n";
    }
  }
  return out.str();
}

// What the store does next with what it holds: the ids it gives, the order it keeps, the windows.
std::string carry_on(Store& store) {
  std::ostringstream out;
  const UserId alice = store.user_by_name("alice")->id;
  // Adding a user and other new rows after the copy shows that PostgreSQL hands out the same next
  // ids as SQLite. It also shows that a differently-cased copy of an existing name and a guild
  // with a clashing code get the same answers in both stores.
  const UserId erin = *store.create_user({"erin", "h", "", "", ""});
  out << raw(erin) << " " << store.create_user({"ALICE", "h", "", "", ""}).has_value() << " "
      << raw(store.add_direct_message({erin, alice, "hi", 9, false, {}, {}, {}})) << " "
      << store.add_friend_request(erin, alice).has_value() << " "
      << raw(store.add_channel(guilds[0], "new", ChannelType::text, std::nullopt).id) << " "
      << raw(store.add_category(guilds[0], "New").id) << " "
      << raw(store.add_role(guilds[0], "New", "#000000", false).id) << " "
      << store.add_member(guilds[0], erin, Rank::member) << " "
      << store.create_guild("Migr0001zzzzzzzz", "Twin code", erin, "general") << " windows";
  // Nine more counts on top of seed's three, in a window starting one second later, must answer
  // the same in both stores.
  for (int sent = 0; sent < 9; ++sent) out << " " << store.count_message(alice, window_start + 1, 60, 10);
  out << "\n";
  return out.str() + everything(store);
}

std::string file_bytes(const std::string& path) {
  // The file is read whole in binary mode, so the copy can be compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PgMigration, CopiesEverythingOnceAndOnlyIntoAnEmptyStore) {
  const TempDir dir;
  const std::string path = dir.file("relay.db");
  SqliteStore sqlite(path);  // open, as a running relay's is
  seed(sqlite);
  // The database and its write-ahead log are taken before migration, to show afterwards that
  // migration wrote neither.
  const std::string database = file_bytes(path);
  const std::string log = file_bytes(path + "-wal");
  auto& server = test_support::shared_postgres();
  // Each test gets a fresh database on the shared server.
  const std::string url = server.url(server.new_database());

  const std::vector<MigratedTable> copied = migrate_sqlite_to_postgres(path, url);

  EXPECT_EQ(file_bytes(path), database);
  EXPECT_EQ(file_bytes(path + "-wal"), log);
  std::map<std::string, std::size_t> rows;
  for (const auto& table : copied) rows[std::string(table.name)] = table.rows;
  // There are 13 tables. Users is 3 because the fourth name was never created. member_roles is 3:
  // two roles for one member and one for another.
  EXPECT_EQ(rows.size(), 13U);
  EXPECT_EQ(rows["users"], 3U);
  EXPECT_EQ(rows["direct_messages"], 3U);
  EXPECT_EQ(rows["member_roles"], 3U);
  PgStore pg(url, 2);
  const std::string original = everything(sqlite);
  EXPECT_EQ(everything(pg), original);

  // A second migration into the same database must fail and leave its data as it was.
  EXPECT_NE(store_error_of([&] { migrate_sqlite_to_postgres(path, url); }).find("already holds data"),
            std::string::npos);
  EXPECT_EQ(everything(pg), original);

  // Both stores must carry on alike, with the same ids, duplicate checks and window counts.
  EXPECT_EQ(carry_on(pg), carry_on(sqlite));
}

TEST(PgMigration, RefusesADatabaseItCannotCopyWhole) {
  struct Case {
    std::string what;
    std::string change;  // SQL on a freshly made SQLite store; "" to remove the file
    std::string error;
  };
  // Unknown tables and columns are reported as table.column, so the error names exactly what could
  // not be copied.
  const std::vector<Case> cases = {
      {"no database there", "", "cannot open"},
      {"one this relay has not upgraded yet", "PRAGMA user_version = 3", "to upgrade it first"},
      {"one from a newer relay", "PRAGMA user_version = 1000", "from a newer relay"},
      {"a table migrate does not know", "CREATE TABLE pins (id INTEGER PRIMARY KEY)", "pins.id"},
      {"a column migrate does not know", "ALTER TABLE users ADD COLUMN avatar TEXT", "users.avatar"},
  };
  auto& server = test_support::shared_postgres();
  // A single database serves all the cases, which only works if every refused migration writes
  // nothing at all.
  const std::string database = server.new_database();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string path = dir.file("relay.db");
    { const SqliteStore made(path); }
    if (c.change.empty()) {
      std::filesystem::remove(path);
    } else {
      // The change runs straight on the file, making a store the migration does not expect.
      SqliteDatabase(path).execute(c.change);
    }
    const std::string error = store_error_of([&] { migrate_sqlite_to_postgres(path, server.url(database)); });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Nothing was written, not even the schema.
  EXPECT_NO_THROW(server.execute(database, "CREATE TABLE relay_schema (version BIGINT)"));
}

}  // namespace
}  // namespace velto::relay
