// What every store must do, run against each implementation: SQLite in memory, and PostgreSQL with a
// database of its own for each store on the test binary's one throwaway server. A new store joins
// by adding an instantiation at the bottom.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "postgres_server.hpp"
#include "store/pg_store.hpp"
#include "store/sqlite_store.hpp"
#include "store/store.hpp"
#include "store/store_error.hpp"

namespace velto::relay {
namespace {

using StoreFactory = std::function<std::unique_ptr<Store>()>;

// Each test starts from a fresh store made by the parameter's factory, with three version-1
// accounts already created in the order alice, bob, carol.
class StoreContract : public ::testing::TestWithParam<StoreFactory> {
 protected:
  void SetUp() override {
    store_ = GetParam()();
    alice_ = user("alice");
    bob_ = user("bob");
    carol_ = user("carol");
  }

  // Gives every account distinct made-up values derived from its name and passes no kdf
  // parameters; the result is dereferenced, so the name must be free.
  UserId user(const std::string& name) {
    return *store_->create_user(
        {name, "$argon2id$hash-of-" + name, "pk-" + name, "wrapped-" + name, "nonce"});
  }

  // Every helper message is plaintext with one fixed timestamp, so any order seen in history comes
  // from insertion order alone.
  MessageId message(UserId from, UserId to, const std::string& content) {
    return store_->add_direct_message({from, to, content, 1700000000, false, {}, {}, {}});
  }

  // A refused create is recorded as a failure without stopping the test, and the id is handed back
  // so callers can keep using it.
  GuildId guild(const GuildId& id, UserId owner) {
    EXPECT_TRUE(store_->create_guild(id, "Guild " + id, owner, "general"));
    return id;
  }

  // Reduces a history to its texts so a whole page can be compared as one vector.
  static std::vector<std::string> contents(const std::vector<DirectMessageRecord>& messages) {
    std::vector<std::string> texts;
    for (const auto& message : messages) texts.push_back(message.content);
    return texts;
  }

  std::unique_ptr<Store> store_;
  UserId alice_{}, bob_{}, carol_{};
};

TEST_P(StoreContract, UserNamesAreUniqueWithoutCaseAndFoundByTheirExactText) {
  for (const char* taken : {"alice", "Alice", "ALICE"}) {
    EXPECT_EQ(store_->create_user({taken, "h", "", "", ""}), std::nullopt) << taken;
    EXPECT_TRUE(store_->username_taken(taken)) << taken;
  }
  // Unlike username_taken, lookup matches the exact text: "Alice" is taken, yet it finds no user.
  EXPECT_EQ(store_->user_by_name("Alice"), std::nullopt);
  EXPECT_FALSE(store_->username_taken("alicia"));
  const auto alice = store_->user_by_name("alice");
  ASSERT_TRUE(alice.has_value());
  EXPECT_EQ(alice->id, alice_);
  EXPECT_EQ(alice->password_hash, "$argon2id$hash-of-alice");
  EXPECT_EQ(alice->public_key, "pk-alice");
  EXPECT_EQ(alice->encrypted_private_key, "wrapped-alice");
  EXPECT_EQ(alice->key_nonce, "nonce");
  EXPECT_EQ(store_->user_by_name("alic"), std::nullopt);
  // A quoted SQL fragment finds nothing, showing the name reaches the query as a value and not as
  // SQL text.
  EXPECT_EQ(store_->user_by_name("alice' OR '1'='1"), std::nullopt);
}

TEST_P(StoreContract, AnAccountKeepsTheVersionItWasMadeWith) {
  const KdfParams params{"SALT", 3, 268435456};
  // The KdfParams values are arbitrary and only need to come back unchanged; the next line shows a
  // name clash is refused even when the parameters differ from nothing.
  EXPECT_TRUE(store_->create_user({"dave", "$argon2id$hash-of-key", "pk", "wrapped", "nonce", params}));
  EXPECT_EQ(store_->create_user({"dave", "h", "", "", "", params}), std::nullopt);
  const auto dave = store_->user_by_name("dave");
  ASSERT_TRUE(dave.has_value());
  EXPECT_EQ(dave->kdf, params);
  EXPECT_EQ(dave->password_hash, "$argon2id$hash-of-key");
  // An account created without parameters reads back with no kdf, which is what marks it as
  // version 1.
  EXPECT_EQ(store_->user_by_name("alice").value().kdf, std::nullopt);
}

TEST_P(StoreContract, AnUpgradeChangesExactlyThatVersionOneAccount) {
  // The same upgrade is tried on each target: it replaces the hash, kdf, wrapped key and nonce,
  // and leaves the public key alone.
  const AccountUpgrade upgrade{"$argon2id$new", {"NEWSALT", 4, 65536}, "new-wrapped", "new-nonce"};
  struct Case {
    std::string what;
    std::string target;  // "" for an id no account has
    int times;
    bool upgraded;
  };
  const std::vector<Case> cases = {
      {"a version-1 account", "alice", 1, true},
      {"the same account again", "alice", 2, false},
      {"a version-2 account", "dave", 1, false},
      {"no account", "", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Recreating the store drops the fixture's users, so every case starts from exactly alice, bob
    // and dave.
    store_ = GetParam()();  // each case from scratch
    const UserId alice = user("alice");
    user("bob");
    const KdfParams dave_params{"DAVESALT", 2, 8192};
    const UserId dave = *store_->create_user({"dave", "$argon2id$dave", "pk-dave", "w", "n", dave_params});
    // UserId 999 belongs to none of the three accounts, standing in for a missing user.
    const std::map<std::string, UserId> ids = {{"alice", alice}, {"dave", dave}, {"", UserId{999}}};
    // Snapshots all three accounts, so the final comparison also catches a change to an account
    // that was not the target.
    const auto accounts = [this] {
      std::vector<UserRecord> all;
      for (const char* name : {"alice", "bob", "dave"}) all.push_back(*store_->user_by_name(name));
      return all;
    };
    std::vector<UserRecord> expected = accounts();

    bool upgraded = false;
    // Only the last call's result is kept. For "the same account again", the first call upgrades
    // alice and the second returns false, yet alice's record still shows that one upgrade.
    for (int time = 0; time < c.times; ++time) upgraded = store_->upgrade_account(ids.at(c.target), upgrade);

    EXPECT_EQ(upgraded, c.upgraded);
    // Only the alice cases change what is expected; a refused upgrade must leave every record
    // exactly as it was.
    if (c.target == "alice") {
      expected[0].password_hash = upgrade.password_hash;
      expected[0].kdf = upgrade.kdf;
      expected[0].encrypted_private_key = upgrade.encrypted_private_key;
      expected[0].key_nonce = upgrade.key_nonce;  // the public key stays
    }
    EXPECT_EQ(accounts(), expected);
  }
}

TEST_P(StoreContract, TheRelaySecretIsMadeAtRandomOnceAndKept) {
  const RelaySecret secret = store_->relay_secret();
  EXPECT_NE(secret, RelaySecret{});
  EXPECT_EQ(store_->relay_secret(), secret);
  // A second store from the same factory, a new in-memory SQLite database or a new PostgreSQL
  // database, must generate a different secret of its own.
  EXPECT_NE(GetParam()()->relay_secret(), secret);
}

TEST_P(StoreContract, DirectHistoryIsTheNewestOfOneConversationOldestFirst) {
  message(alice_, bob_, "1");
  message(bob_, alice_, "2");
  const MessageId elsewhere = message(alice_, carol_, "other conversation");
  // Ids rise in order: 1, 2, elsewhere, 3, 4. The paging below is checked against that order.
  const MessageId third = message(alice_, bob_, "3");
  message(bob_, alice_, "4");
  // A page before a message: the newest of those older than it, whichever conversation it is in.
  EXPECT_EQ(contents(store_->direct_messages(alice_, bob_, 10, third)), (std::vector<std::string>{"1", "2"}));
  // Limit 1 before "3" keeps only the newest older message, "2". The argument order (bob, alice)
  // names the same conversation.
  EXPECT_EQ(contents(store_->direct_messages(bob_, alice_, 1, third)), (std::vector<std::string>{"2"}));
  // "elsewhere" lies between "2" and "3" by id, so paging before a message from another
  // conversation still gives "1" and "2".
  EXPECT_EQ(contents(store_->direct_messages(alice_, bob_, 10, elsewhere)),
            (std::vector<std::string>{"1", "2"}));
  // No id is below 0, so a page before it is empty.
  EXPECT_TRUE(store_->direct_messages(alice_, bob_, 10, MessageId{0}).empty());
  EXPECT_EQ(contents(store_->direct_messages(alice_, bob_, 10, std::nullopt)),
            (std::vector<std::string>{"1", "2", "3", "4"}));
  // Limit 3 of 4 drops the oldest, "1", and still returns oldest first.
  EXPECT_EQ(contents(store_->direct_messages(bob_, alice_, 3, std::nullopt)),
            (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_TRUE(store_->direct_messages(bob_, carol_, 10, std::nullopt).empty());
  // A self-conversation holds only messages from alice to alice, not everything alice sent.
  message(alice_, alice_, "note to self");
  EXPECT_EQ(contents(store_->direct_messages(alice_, alice_, 10, std::nullopt)),
            (std::vector<std::string>{"note to self"}));
}

TEST_P(StoreContract, DirectMessagesKeepEverythingAsSent) {
  // Every field is filled with a distinct value, so a swapped column would show up in the checks
  // below.
  const MessageId sealed = store_->add_direct_message(
      {alice_, bob_, "Qk9Y", 1700000001, true, "NONCE", "SENDERKEY", "RECIPIENTKEY"});
  const MessageId plain = message(bob_, alice_, "plain");
  const auto history = store_->direct_messages(alice_, bob_, 10, std::nullopt);
  ASSERT_EQ(history.size(), 2U);
  EXPECT_EQ(history[0].id, sealed);
  EXPECT_EQ(history[0].sender, "alice");
  EXPECT_EQ(history[0].recipient, "bob");
  EXPECT_EQ(history[0].timestamp, 1700000001);
  EXPECT_TRUE(history[0].encrypted);
  EXPECT_EQ(history[0].nonce, "NONCE");
  EXPECT_EQ(history[0].sender_public_key, "SENDERKEY");
  EXPECT_EQ(history[0].recipient_public_key, "RECIPIENTKEY");
  EXPECT_EQ(history[1].id, plain);
  EXPECT_FALSE(history[1].encrypted);
  // A message sent without nonce or keys reads back with no value, not an empty string.
  EXPECT_EQ(history[1].nonce, std::nullopt);
  EXPECT_EQ(history[1].sender_public_key, std::nullopt);
}

TEST_P(StoreContract, ConversationPartnersComeMostRecentFirstAndOnce) {
  message(alice_, bob_, "a");
  message(carol_, alice_, "b");
  message(bob_, alice_, "c");
  // bob's latest exchange, "c", is newer than carol's "b", so bob comes first and appears once
  // despite two messages.
  EXPECT_EQ(store_->conversation_partners(alice_), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(store_->conversation_partners(carol_), (std::vector<std::string>{"alice"}));
  EXPECT_TRUE(store_->conversation_partners(user("dave")).empty());
}

TEST_P(StoreContract, FriendRequestsGoOneWayEach) {
  const auto request = store_->add_friend_request(alice_, bob_);
  ASSERT_TRUE(request.has_value());
  // A repeat in the same direction is refused, while the reverse request below is a separate
  // record.
  EXPECT_EQ(store_->add_friend_request(alice_, bob_), std::nullopt);
  const auto reverse = store_->add_friend_request(bob_, alice_);
  ASSERT_TRUE(reverse.has_value());
  const auto record = store_->friend_request(*request);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->sender.username, "alice");
  EXPECT_EQ(record->recipient.id, bob_);
  EXPECT_EQ(store_->friend_request_between(alice_, bob_), request);
  EXPECT_EQ(store_->friend_request_between(alice_, carol_), std::nullopt);

  store_->add_friend_request(carol_, bob_);
  const auto incoming = store_->incoming_friend_requests(bob_);
  ASSERT_EQ(incoming.size(), 2U);
  // Incoming requests come in the order they were made: alice's, then carol's.
  EXPECT_EQ(incoming[0].sender.username, "alice");
  EXPECT_EQ(incoming[1].sender.username, "carol");
  // bob's only outgoing request is his reverse one to alice.
  ASSERT_EQ(store_->outgoing_friend_requests(bob_).size(), 1U);
  EXPECT_EQ(store_->outgoing_friend_requests(bob_)[0].recipient.username, "alice");

  // Deleting alice's request leaves carol's, so bob's incoming list drops to one.
  store_->delete_friend_request(*request);
  EXPECT_EQ(store_->friend_request(*request), std::nullopt);
  EXPECT_EQ(store_->incoming_friend_requests(bob_).size(), 1U);
}

TEST_P(StoreContract, FriendshipsHaveNoDirection) {
  EXPECT_TRUE(store_->add_friendship(bob_, alice_));
  // The pair is stored without order, so the same two users in reverse count as a duplicate.
  EXPECT_FALSE(store_->add_friendship(alice_, bob_));
  EXPECT_TRUE(store_->add_friendship(carol_, alice_));
  EXPECT_TRUE(store_->are_friends(alice_, bob_));
  EXPECT_TRUE(store_->are_friends(bob_, alice_));
  EXPECT_FALSE(store_->are_friends(bob_, carol_));
  const auto friends = store_->friends_of(alice_);
  ASSERT_EQ(friends.size(), 2U);
  EXPECT_EQ(friends[0].username, "bob");
  EXPECT_EQ(friends[1].username, "carol");
  EXPECT_TRUE(store_->remove_friendship(alice_, bob_));
  // Either side may end the friendship; the second call fails because the friendship is already
  // gone.
  EXPECT_FALSE(store_->remove_friendship(bob_, alice_));
  EXPECT_FALSE(store_->are_friends(alice_, bob_));
  EXPECT_EQ(store_->friends_of(bob_).size(), 0U);
}

TEST_P(StoreContract, ANewGuildHasItsOwnerAndOneTextChannel) {
  const GuildId id = guild("AbCd1234efgh5678", alice_);
  const auto record = store_->guild(id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->name, "Guild AbCd1234efgh5678");
  ASSERT_EQ(record->channels.size(), 1U);
  EXPECT_EQ(record->channels[0].name, "general");
  EXPECT_EQ(record->channels[0].type, ChannelType::text);
  EXPECT_EQ(record->channels[0].category, std::nullopt);
  EXPECT_TRUE(record->categories.empty());
  EXPECT_TRUE(record->roles.empty());
  EXPECT_EQ(store_->rank_of(id, alice_), Rank::owner);
  EXPECT_EQ(store_->rank_of(id, bob_), std::nullopt);
  // The owner is the only member of a new guild.
  EXPECT_EQ(store_->member_ids(id), std::vector<UserId>{alice_});
  // The channel made with the guild maps back to it.
  EXPECT_EQ(store_->guild_of_channel(record->channels[0].id), id);
}

TEST_P(StoreContract, GuildSettingsAreKeptWholeAndOnlyForThatGuild) {
  const GuildId id = guild("Sett1234aaaaaaaa", alice_);
  const GuildId other = guild("Othr1234aaaaaaaa", bob_);
  const ChannelId general = store_->guild(id)->channels[0].id;
  EXPECT_EQ(store_->guild(id)->description, "");
  EXPECT_EQ(store_->guild(id)->system_channel, std::nullopt);
  // An update replaces the name, description and system channel together; quotes in the text are
  // kept.
  EXPECT_TRUE(store_->update_guild(id, {"Renamed", "About 'us'", general}));
  const auto record = store_->guild(id);
  EXPECT_EQ(record->name, "Renamed");
  EXPECT_EQ(record->description, "About 'us'");
  EXPECT_EQ(record->system_channel, general);
  EXPECT_EQ(store_->guild(other)->name, "Guild Othr1234aaaaaaaa");
  // Passing no system channel clears it, because the whole settings value is written.
  EXPECT_TRUE(store_->update_guild(id, {"Renamed", "", std::nullopt}));
  EXPECT_EQ(store_->guild(id)->system_channel, std::nullopt);
  // An id no guild has updates nothing and returns false.
  EXPECT_FALSE(store_->update_guild("Nowhere0aaaaaaaa", {"X", "", std::nullopt}));
}

TEST_P(StoreContract, InviteCodesAreUniqueInTheFirstEightCharacters) {
  guild("AbCd1234efgh5678", alice_);
  // The invite code is the first eight characters of the guild id, so this id clashes with the
  // first guild's and is refused.
  EXPECT_FALSE(store_->create_guild("AbCd1234zzzzzzzz", "Twin", bob_, "general"));
  EXPECT_TRUE(store_->guilds_of(bob_).empty());  // nothing of the refused guild is left
  // "abcd1234" differs from "AbCd1234" only by case, and codes compare case-sensitively, so this
  // guild is accepted.
  guild("abcd1234efgh5678", bob_);               // codes differ by case

  struct Case {
    std::string code;
    std::optional<GuildId> guild;
  };
  // Lookup finds a guild when the string is at least eight characters long and is a prefix of its
  // id, case and all. "AbCd1234efgh" matches; "AbCd1234X" and "ABCD1234" do not.
  const std::vector<Case> cases = {
      {"AbCd1234", "AbCd1234efgh5678"},
      {"AbCd1234efgh", "AbCd1234efgh5678"},
      {"AbCd1234efgh5678", "AbCd1234efgh5678"},
      {"abcd1234", "abcd1234efgh5678"},
      {"AbCd123", std::nullopt},  // shorter than a code
      {"AbCd1234X", std::nullopt},
      {"ABCD1234", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(store_->guild_by_invite_code(c.code), c.guild) << c.code;
}

TEST_P(StoreContract, MembersAreListedInJoinOrderWithRanksAndRoles) {
  const GuildId first = guild("First000aaaaaaaa", alice_);
  const GuildId second = guild("Second00aaaaaaaa", bob_);
  EXPECT_TRUE(store_->add_member(first, bob_, Rank::member));
  // Adding someone who is already a member fails without changing their rank.
  EXPECT_FALSE(store_->add_member(first, bob_, Rank::member));
  EXPECT_TRUE(store_->add_member(first, carol_, Rank::member));
  store_->set_rank(first, carol_, Rank::moderator);

  const RoleRecord red = store_->add_role(first, "Red", "#ff0000", true);
  const RoleRecord blue = store_->add_role(first, "Blue", "#0000ff", false);
  const RoleRecord elsewhere = store_->add_role(second, "Elsewhere", "#00ff00", false);
  EXPECT_TRUE(store_->add_member_role(first, bob_, blue.id));
  EXPECT_TRUE(store_->add_member_role(first, bob_, red.id));
  EXPECT_FALSE(store_->add_member_role(first, bob_, red.id));           // held already
  EXPECT_FALSE(store_->add_member_role(first, bob_, elsewhere.id));     // another guild's role
  EXPECT_FALSE(store_->add_member_role(second, carol_, elsewhere.id));  // not a member there

  const auto members = store_->members(first);
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[0].user.username, "alice");
  EXPECT_EQ(members[0].rank, Rank::owner);
  EXPECT_EQ(members[1].user.username, "bob");
  EXPECT_EQ(members[1].rank, Rank::member);
  // blue comes before red here, although red was created first.
  EXPECT_EQ(members[1].roles, (std::vector<RoleId>{blue.id, red.id}));
  EXPECT_EQ(members[2].rank, Rank::moderator);
  EXPECT_TRUE(members[2].roles.empty());

  EXPECT_TRUE(store_->remove_member_role(first, bob_, blue.id));
  EXPECT_FALSE(store_->remove_member_role(first, bob_, blue.id));
  EXPECT_EQ(store_->members(first)[1].roles, std::vector<RoleId>{red.id});

  const auto guilds = store_->guilds_of(bob_);
  ASSERT_EQ(guilds.size(), 2U);
  // bob owns second from its creation and joined first later, so second is listed first.
  EXPECT_EQ(guilds[0].id, second);
  EXPECT_EQ(guilds[1].id, first);
}

TEST_P(StoreContract, ALeavingMemberTakesTheirRolesInThatGuildOnly) {
  const GuildId id = guild("Left1234aaaaaaaa", alice_);
  const GuildId other = guild("Stay1234aaaaaaaa", alice_);
  const RoleId role = store_->add_role(id, "Crew", "#99aab5", false).id;
  const RoleId other_role = store_->add_role(other, "Crew", "#99aab5", false).id;
  for (const GuildId& each : {id, other}) store_->add_member(each, bob_, Rank::member);
  store_->add_member_role(id, bob_, role);
  store_->add_member_role(other, bob_, other_role);
  EXPECT_TRUE(store_->remove_member(id, bob_));
  // Removing someone who is already gone, or who never joined, returns false.
  EXPECT_FALSE(store_->remove_member(id, bob_));
  EXPECT_FALSE(store_->remove_member(id, carol_));
  EXPECT_EQ(store_->rank_of(id, bob_), std::nullopt);
  EXPECT_EQ(store_->member_ids(id), std::vector<UserId>{alice_});
  // Leaving one guild keeps bob's role in the other.
  EXPECT_EQ(store_->members(other)[1].roles, std::vector<RoleId>{other_role});
  store_->add_member(id, bob_, Rank::member);
  // Rejoining starts with no roles, so leaving deleted the role grants rather than hiding them.
  EXPECT_TRUE(store_->members(id)[1].roles.empty());
}

TEST_P(StoreContract, ChannelsGoLastAndOutliveTheirCategory) {
  const GuildId id = guild("Chan0000aaaaaaaa", alice_);
  const GuildId other = guild("Othr0000aaaaaaaa", alice_);
  const CategoryRecord games = store_->add_category(id, "Games");
  const CategoryRecord music = store_->add_category(id, "Music");
  // Each new category takes a higher position than the ones before it.
  EXPECT_GT(music.position, games.position);
  const ChannelRecord voice = store_->add_channel(id, "lobby", ChannelType::voice, games.id);
  const ChannelRecord text = store_->add_channel(id, "chat", ChannelType::text, std::nullopt);
  EXPECT_EQ(voice.type, ChannelType::voice);
  EXPECT_EQ(voice.category, games.id);
  // New channels go after the default "general" channel, and each later one goes after the
  // previous.
  EXPECT_GT(voice.position, store_->guild(id)->channels[0].position);
  EXPECT_GT(text.position, voice.position);
  EXPECT_TRUE(store_->has_category(id, games.id));
  // has_category only finds a category inside its own guild.
  EXPECT_FALSE(store_->has_category(other, games.id));

  // Deleting through the wrong guild is refused and leaves the category in place.
  EXPECT_FALSE(store_->delete_category(other, games.id));
  EXPECT_TRUE(store_->delete_category(id, games.id));
  EXPECT_FALSE(store_->delete_category(id, games.id));
  const auto record = store_->guild(id);
  // The channels outlive the category: the guild still has "general", "lobby" and "chat", with
  // lobby now uncategorised.
  ASSERT_EQ(record->channels.size(), 3U);
  EXPECT_EQ(record->channels[1].name, "lobby");
  EXPECT_EQ(record->channels[1].category, std::nullopt);
  ASSERT_EQ(record->categories.size(), 1U);
  EXPECT_EQ(record->categories[0].name, "Music");
}

TEST_P(StoreContract, RolesRankNewestHighestAndLeaveMembersWhenDeleted) {
  const GuildId id = guild("Role0000aaaaaaaa", alice_);
  const GuildId other = guild("Othr0000aaaaaaaa", bob_);
  store_->add_member(id, bob_, Rank::member);
  const RoleRecord first = store_->add_role(id, "First", "#111111", false);
  const RoleRecord second = store_->add_role(id, "Second", "#222222", true);
  // The newer role takes a higher position, so it ranks higher.
  EXPECT_GT(second.position, first.position);
  EXPECT_TRUE(second.hoist);

  const auto renamed = store_->update_role(id, first.id, {"Renamed", "#abcdef", true, std::nullopt});
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->name, "Renamed");
  EXPECT_EQ(renamed->color, "#abcdef");
  EXPECT_TRUE(renamed->hoist);
  // Leaving the position out of an update keeps the role where it was.
  EXPECT_EQ(renamed->position, first.position);
  // An explicit position of 9 moves the role there.
  EXPECT_EQ(store_->update_role(id, first.id, {"Moved", "#abcdef", false, 9})->position, 9);
  // A role cannot be changed through another guild; the call returns no record.
  EXPECT_EQ(store_->update_role(other, first.id, {"Stolen", "#000000", false, std::nullopt}), std::nullopt);
  EXPECT_EQ(store_->guild(id)->roles.back().name, "Moved");  // now ranked above "Second"

  store_->add_member_role(id, bob_, first.id);
  store_->add_member_role(id, bob_, second.id);
  // Deletion through another guild is refused.
  EXPECT_FALSE(store_->delete_role(other, first.id));
  EXPECT_TRUE(store_->delete_role(id, first.id));
  EXPECT_FALSE(store_->has_role(id, first.id));
  // Deleting a role also removes it from every member who held it.
  EXPECT_EQ(store_->members(id)[1].roles, std::vector<RoleId>{second.id});
}

TEST_P(StoreContract, ChannelHistoryIsTheNewestOldestFirst) {
  const GuildId id = guild("Hist0000aaaaaaaa", alice_);
  const ChannelId general = store_->guild(id)->channels[0].id;
  const ChannelId other = store_->add_channel(id, "other", ChannelType::text, std::nullopt).id;
  store_->add_guild_message(general, alice_, "one", 1);
  store_->add_guild_message(other, alice_, "elsewhere", 2);
  store_->add_guild_message(general, bob_, "two", 3);
  store_->add_guild_message(general, alice_, "three", 4);
  // "elsewhere" is in another channel, so the newest two in general are "two" and "three", oldest
  // first.
  const auto messages = store_->channel_messages(general, 2, std::nullopt);
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0].content, "two");
  EXPECT_EQ(messages[0].sender, "bob");
  EXPECT_EQ(messages[0].timestamp, 3);
  EXPECT_EQ(messages[1].content, "three");
  EXPECT_LT(messages[0].id, messages[1].id);
  // Passing the oldest id seen so far pages further back, here to "one".
  const auto older = store_->channel_messages(general, 2, messages[0].id);
  ASSERT_EQ(older.size(), 1U);
  EXPECT_EQ(older[0].content, "one");
  // Nothing is older than "one", so the next page is empty.
  EXPECT_TRUE(store_->channel_messages(general, 2, older[0].id).empty());
}

TEST_P(StoreContract, SessionsNameTheirUserUntilUnusedTooLong) {
  const SessionHash first{1};
  const SessionHash second{2};
  const SessionHash for_bob{3};
  store_->add_session(first, alice_, 1000);
  store_->add_session(second, alice_, 1000);
  store_->add_session(for_bob, bob_, 1100);
  const auto user_of = [this](const SessionHash& hash, std::int64_t now, std::int64_t valid_since) {
    const auto user = store_->use_session(hash, now, valid_since);
    return user ? std::optional(user->id) : std::nullopt;
  };

  // use_session(hash, now, valid_since) accepts a session last used at or after valid_since and
  // records now as its last use; first was last used at 1000, equal to the limit, so it passes.
  const auto alice = store_->use_session(first, 1500, 1000);  // last used exactly at the limit
  ASSERT_TRUE(alice.has_value());
  EXPECT_EQ(alice->id, alice_);
  EXPECT_EQ(alice->username, "alice");
  // second was last used at 1000, below 1001, so it is refused; the next call shows the refusal
  // did not delete it.
  EXPECT_EQ(user_of(second, 1500, 1001), std::nullopt);  // expired...
  EXPECT_EQ(user_of(second, 1500, 1000), alice_);        // ...and not deleted by that
  // The call at 1500 moved first's last use to 1500, which meets the new limit.
  EXPECT_EQ(user_of(first, 1600, 1500), alice_);         // the use at 1500 refreshed it
  EXPECT_EQ(user_of(SessionHash{4}, 1600, 0), std::nullopt);

  // for_bob was last used at 1100, before 1200, so it is deleted; first was last used at 1600 and
  // stays.
  store_->delete_sessions_unused_since(1200);  // for_bob, last used at 1100
  EXPECT_EQ(user_of(for_bob, 1700, 0), std::nullopt);
  EXPECT_EQ(user_of(first, 1700, 0), alice_);
}

TEST_P(StoreContract, OnlyItsOwnerDeletesASession) {
  const SessionHash alices{1};
  const SessionHash alices_other{2};
  const SessionHash bobs{3};
  const std::array sessions{alices, alices_other, bobs};
  struct Case {
    std::string what;
    SessionHash deleted;
    std::string by;
    std::array<std::string, 3> after;  // who alices, alices_other and bobs then sign in; "" when gone
  };
  const std::vector<Case> cases = {
      {"the owner deletes one of hers", alices, "alice", {"", "alice", "bob"}},
      {"bob deletes his own", bobs, "bob", {"alice", "alice", ""}},
      {"a user with sessions of his own tries hers", alices, "bob", {"alice", "alice", "bob"}},
      {"a user with no session tries his", bobs, "carol", {"alice", "alice", "bob"}},
      {"a hash no session has", SessionHash{9}, "alice", {"alice", "alice", "bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_ = GetParam()();  // each case from scratch
    const std::map<std::string, UserId> users = {
        {"alice", user("alice")}, {"bob", user("bob")}, {"carol", user("carol")}};
    store_->add_session(alices, users.at("alice"), 1000);
    store_->add_session(alices_other, users.at("alice"), 1000);
    store_->add_session(bobs, users.at("bob"), 1000);

    // A session is deleted only when the given user owns it; otherwise nothing changes.
    store_->delete_session(c.deleted, users.at(c.by));

    std::array<std::string, 3> after;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      // A limit of 0 accepts any session that still exists, so an empty name means it was deleted.
      if (const auto owner = store_->use_session(sessions[i], 1000, 0)) after[i] = owner->username;
    }
    EXPECT_EQ(after, c.after);
  }
}

TEST_P(StoreContract, ABatchIsKeptWholeOrNotAtAll) {
  store_->begin_batch();
  message(alice_, bob_, "kept");
  store_->add_friendship(alice_, bob_);
  store_->commit_batch();
  store_->begin_batch();
  message(alice_, bob_, "dropped");
  store_->create_user({"dave", "h", "", "", ""});
  // Rolling back discards both the message and the new account, while the committed batch before
  // it stays.
  store_->rollback_batch();
  EXPECT_EQ(contents(store_->direct_messages(alice_, bob_, 10, std::nullopt)),
            std::vector<std::string>{"kept"});
  EXPECT_TRUE(store_->are_friends(alice_, bob_));
  EXPECT_EQ(store_->user_by_name("dave"), std::nullopt);
}

// The relay refuses the one request whose call failed and commits the rest of the batch.
TEST_P(StoreContract, ACallThatFailsInABatchTakesNothingElseWithIt) {
  const UserId nobody{999};
  store_->begin_batch();
  message(alice_, bob_, "before");
  EXPECT_THROW(store_->create_guild("Fail0000aaaaaaaa", "Half made", nobody, "general"), StoreError);
  // The session names a user that does not exist, so the store must throw.
  EXPECT_THROW(store_->add_session(SessionHash{1}, nobody, 1000), StoreError);
  message(alice_, bob_, "after");
  store_->commit_batch();
  EXPECT_EQ(contents(store_->direct_messages(alice_, bob_, 10, std::nullopt)),
            (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(store_->guild("Fail0000aaaaaaaa"), std::nullopt);
  EXPECT_EQ(store_->guild_by_invite_code("Fail0000"), std::nullopt);
}

TEST_P(StoreContract, StoredBytesCountTheTextAndKeysOfWhatEachUserSent) {
  message(alice_, bob_, "hello");
  store_->add_direct_message({alice_, bob_, "abc", 1700000000, true, "nn", "pk1", "pk2"});
  const GuildId id = guild("Quot0000aaaaaaaa", bob_);
  store_->add_member(id, alice_, Rank::member);
  store_->add_guild_message(store_->guild(id)->channels[0].id, alice_, "\u00e9t\u00e9", 1700000000);
  // "hello" 5, "abc" 3, "nn" 2, "pk1" 3, "pk2" 3, and "été" 5 in UTF-8, because each é takes 2
  // bytes.
  EXPECT_EQ(store_->stored_bytes(alice_), 5U + 3 + 2 + 3 + 3 + 5);  // bytes, not characters
  // bob only received messages and created a guild, and neither counts toward his bytes.
  EXPECT_EQ(store_->stored_bytes(bob_), 0U);
}

// What clients send is kept byte for byte, U+0000 and quotes included, and found by those bytes.
TEST_P(StoreContract, TextIsKeptByteForByte) {
  using namespace std::string_literals;
  // The texts are an embedded NUL, SQL syntax in quotes, control characters with a backslash, and
  // multi-byte UTF-8.
  const std::vector<std::string> texts = {"nul \0 inside"s, "'; DROP TABLE users; --",
                                          "tab\tline\nback\\slash", "\xF0\x9F\x98\x80 \u00e9"};
  const GuildId id = guild("Byte0000aaaaaaaa", alice_);
  const ChannelId general = store_->guild(id)->channels[0].id;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    store_->add_direct_message({alice_, bob_, text, 1, true, text, text, text});
    // Limit 1 returns only the newest message, the one just added, so each round checks its own
    // text.
    const auto direct = store_->direct_messages(alice_, bob_, 1, std::nullopt);
    ASSERT_EQ(direct.size(), 1U);
    EXPECT_EQ(direct[0].content, text);
    EXPECT_EQ(direct[0].nonce, text);
    EXPECT_EQ(direct[0].recipient_public_key, text);
    store_->add_guild_message(general, alice_, text, 1);
    EXPECT_EQ(store_->channel_messages(general, 1, std::nullopt).at(0).content, text);
    EXPECT_TRUE(store_->update_guild(id, {text, text, std::nullopt}));
    EXPECT_EQ(store_->guild(id)->name, text);
    EXPECT_EQ(store_->guild(id)->description, text);
    // Using each text as a name or a guild id must find nothing and must not fail.
    EXPECT_EQ(store_->user_by_name(text), std::nullopt);
    EXPECT_FALSE(store_->username_taken(text));
    EXPECT_EQ(store_->guild(text), std::nullopt);
    EXPECT_EQ(store_->rank_of(text, alice_), std::nullopt);
  }
  // bob only received messages, so his count stays 0 after every round.
  EXPECT_EQ(store_->stored_bytes(bob_), 0U);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreContract, ::testing::Values(StoreFactory([] {
                           // Each call opens a new empty in-memory database, so stores made by the
                           // same factory share nothing.
                           return std::make_unique<SqliteStore>(":memory:");
                         })));

// Every store in a database of its own, on the test binary's one server.
INSTANTIATE_TEST_SUITE_P(Postgres, StoreContract, ::testing::Values(StoreFactory([] {
                           auto& server = test_support::shared_postgres();
                           // Each call creates a new database on the shared server, so every store
                           // starts empty and stores stay apart.
                           return std::make_unique<PgStore>(server.url(server.new_database()), 2);
                         })));

}  // namespace
}  // namespace velto::relay
