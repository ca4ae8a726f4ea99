// Who may do what in a guild: every rank against every guild action, as one table.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "handlers/guild_admin_handler.hpp"
#include "handlers/guild_handler.hpp"
#include "store/sqlite_store.hpp"

namespace velto::relay {
namespace {

// A presence stub that reports every user offline.
class NobodyOnline final : public PresenceView {
 public:
  [[nodiscard]] bool is_online(UserId /*user*/) const override { return false; }
};

// Each standing doubles as an index into the five-element arrays, so standing_names and
// World::users must list ranks in this enum's order.
enum Standing { owner, admin, moderator, member, outsider };
constexpr std::array standings = {owner, admin, moderator, member, outsider};
constexpr std::array<const char*, 5> standing_names = {"owner", "admin", "moderator", "member", "outsider"};

// One guild with a user of each rank, a plain member as the target of role changes, a category
// and two roles, the second of them held by the target.
struct World {
  // An in-memory SQLite database, so each World starts empty and leaves nothing on disk.
  SqliteStore store{":memory:"};
  std::array<UserId, 5> users{};
  UserId target{};
  GuildId guild = "Guild123abcdefgh";
  ChannelId channel{};
  CategoryId category{};
  RoleId role{};
  RoleId held_role{};

  World() {
    for (const Standing standing : standings) {
      // Every standing gets an account, including outsider, which is never added to the guild
      // below.
      users.at(standing) = *store.create_user({standing_names.at(standing), "h", "", "", ""});
    }
    target = *store.create_user({"target", "h", "", "", ""});
    // The owner joins through create_guild rather than add_member, so the loop adds only the three
    // other ranks.
    store.create_guild(guild, "Guild", users[owner], "general");
    for (const auto& [standing, rank] : {std::pair{admin, Rank::admin}, std::pair{moderator, Rank::moderator},
                                         std::pair{member, Rank::member}}) {
      store.add_member(guild, users.at(standing), rank);
    }
    store.add_member(guild, target, Rank::member);
    // The channel the actions use is the first one the store lists for the new guild.
    channel = store.guild(guild)->channels[0].id;
    category = store.add_category(guild, "Category").id;
    role = store.add_role(guild, "Role", "#99aab5", false).id;
    held_role = store.add_role(guild, "Held", "#99aab5", false).id;
    // Giving the target the second role beforehand lets "take a role" remove a role that is really
    // held.
    store.add_member_role(guild, target, held_role);
  }
};

using Action = std::function<Outbox(const HandlerContext&, const World&)>;

// A refusal is exactly one ERROR message back to the caller; anything else, including an empty
// outbox, counts as allowed.
bool refused(const Outbox& out) {
  return out.size() == 1 && std::holds_alternative<ToCaller>(out[0].to) &&
         nlohmann::json::parse(out[0].text)["type"] == "ERROR";
}

TEST(GuildAuthorization, RanksAgainstActions) {
  struct Row {
    const char* action;
    Action run;
    std::array<bool, 5> allowed;  // owner, admin, moderator, member, outsider
  };
  // Per the table, the owner alone may not leave, and moderators may give and take roles but not
  // change settings, channels, categories or roles.
  const std::vector<Row> rows = {
      {"read history",
       [](auto& c, auto& w) { return handle(c, FetchChannelMessages{w.channel}); },
       {true, true, true, true, false}},
      {"post",
       [](auto& c, auto& w) {
         return handle(c, SendGuildMessage{w.channel, "hi"});
       },
       {true, true, true, true, false}},
      {"fetch members",
       [](auto& c, auto& w) { return handle(c, FetchGuildMembers{w.guild}); },
       {true, true, true, true, false}},
      {"leave the guild",
       [](auto& c, auto& w) { return handle(c, LeaveGuild{w.guild}); },
       {false, true, true, true, false}},
      {"change guild settings",
       [](auto& c, auto& w) {
         return handle(c, UpdateGuild{w.guild, "Renamed", "About us", w.channel});
       },
       {true, true, false, false, false}},
      {"create channel",
       [](auto& c, auto& w) {
         return handle(c, CreateChannel{w.guild, "new", w.category, ChannelType::text});
       },
       {true, true, false, false, false}},
      {"create category",
       [](auto& c, auto& w) {
         return handle(c, CreateCategory{w.guild, "New"});
       },
       {true, true, false, false, false}},
      {"delete category",
       [](auto& c, auto& w) {
         return handle(c, DeleteCategory{w.guild, w.category});
       },
       {true, true, false, false, false}},
      {"create role",
       [](auto& c, auto& w) {
         return handle(c, CreateRole{w.guild, "New", "#99aab5", false});
       },
       {true, true, false, false, false}},
      {"update role",
       [](auto& c, auto& w) {
         return handle(c, UpdateRole{w.guild, w.role, "Renamed", "#000000", true, {}});
       },
       {true, true, false, false, false}},
      {"delete role",
       [](auto& c, auto& w) {
         return handle(c, DeleteRole{w.guild, w.role});
       },
       {true, true, false, false, false}},
      {"give a role",
       [](auto& c, auto& w) {
         return handle(c, AddMemberRole{w.guild, w.target, w.role});
       },
       {true, true, true, false, false}},
      {"take a role",
       [](auto& c, auto& w) {
         return handle(c, RemoveMemberRole{w.guild, w.target, w.held_role});
       },
       {true, true, true, false, false}},
  };
  const NobodyOnline presence;
  const Limits limits;
  for (const Row& row : rows) {
    for (const Standing standing : standings) {
      World world;  // fresh for each cell, so one change cannot decide the next
      const Caller caller{world.users.at(standing), standing_names.at(standing), ConnectionId{1}};
      const HandlerContext context{world.store, presence, caller, limits, 1700000000};
      const Outbox out = row.run(context, world);
      // An action is allowed exactly when its reply is not a refusal.
      EXPECT_EQ(!refused(out), row.allowed.at(standing))
          << row.action << " by " << standing_names.at(standing);
      // Needed because an empty outbox would otherwise pass as allowed under the check above.
      EXPECT_FALSE(out.empty()) << row.action << " by " << standing_names.at(standing);
    }
  }
}

}  // namespace
}  // namespace velto::relay
