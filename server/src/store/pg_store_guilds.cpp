// PgStore: guilds, their members, channels, categories, roles and messages.
#include <map>
#include <utility>

#include "domain/channel_type.hpp"
#include "domain/rank.hpp"
#include "store/pg_store.hpp"
#include "store/pg_store_rows.hpp"
#include "store/store_values.hpp"

namespace velto::relay {
namespace {

// The order must match read_channel's indices 0 to 4.
constexpr const char* channel_columns = "id, name, type, position, category_id";
// The order must match read_role's indices 0 to 4.
constexpr const char* role_columns = "id, name, color, hoist, position";

// Relays beside each other place channels, categories and roles after a guild's last one: the
// guild's row, locked until the call's transaction ends, makes them take turns. It is a lock that
// leaves the guild's members and foreign keys free.
void lock_guild_order(PgConnection& db, const GuildId& guild) {
  // Only the row lock matters and the result is ignored. For a guild id with no row, nothing is
  // locked and nothing waits.
  db.query("SELECT 1 FROM guilds WHERE id = $1 FOR NO KEY UPDATE", guild);
}

bool insert_member(PgConnection& db, const GuildId& guild, UserId user, Rank rank) {
  // Returns false when the insert meets a conflict and adds no member.
  return db
      .query("INSERT INTO guild_members (guild_id, user_id, rank) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
             guild, user, rank_name(rank))
      .changed_rows();
}

ChannelRecord insert_channel(PgConnection& db, const GuildId& guild, std::string_view name, ChannelType type,
                             std::optional<CategoryId> category) {
  // New channels take one past the guild's highest position, or 0 for the guild's first channel;
  // positions 0, 1 and 4 give 5. The guild lock comes first so that two inserts cannot read the
  // same MAX and share a position. The casts give types to parameters that appear only in the
  // SELECT list.
  lock_guild_order(db, guild);
  return read_channel(
      db.query(std::string("INSERT INTO channels (guild_id, category_id, name, type, position) "
                           "SELECT $1::bytea, $2::bigint, $3::bytea, $4::text, "
                           "COALESCE(MAX(position) + 1, 0) FROM channels WHERE guild_id = $1 "
                           "RETURNING ") +
                   channel_columns,
               guild, category, name, channel_type_name(type)),
      0);
}

std::optional<RoleRecord> find_role(PgConnection& db, const GuildId& guild, RoleId role) {
  // Matching guild_id too means a role id from another guild reads as absent.
  const PgResult rows = db.query(
      std::string("SELECT ") + role_columns + " FROM roles WHERE id = $1 AND guild_id = $2", role, guild);
  if (rows.rows() == 0) return std::nullopt;
  return read_role(rows, 0);
}

std::optional<GuildRecord> find_guild(PgConnection& db, const GuildId& id) {
  // Four queries run on one connection: the guild row, then channels, categories and roles, each
  // ordered by position with id breaking ties. A missing guild row returns nullopt before the
  // other three run.
  GuildRecord guild;
  {
    const PgResult rows =
        db.query("SELECT id, name, description, system_channel_id FROM guilds WHERE id = $1", id);
    if (rows.rows() == 0) return std::nullopt;
    guild.id = rows.text(0, 0);
    guild.name = rows.text(0, 1);
    guild.description = rows.text(0, 2);
    // A NULL system_channel_id leaves system_channel unset.
    if (const auto channel = rows.optional_integer(0, 3)) guild.system_channel = ChannelId{*channel};
  }
  {
    const PgResult rows = db.query(
        std::string("SELECT ") + channel_columns + " FROM channels WHERE guild_id = $1 ORDER BY position, id",
        id);
    guild.channels = rows.records(read_channel);
  }
  {
    const PgResult rows =
        db.query("SELECT id, name, position FROM categories WHERE guild_id = $1 ORDER BY position, id", id);
    guild.categories = rows.records([](const PgResult& result, int row) {
      return CategoryRecord{CategoryId{result.integer(row, 0)}, result.text(row, 1), result.integer(row, 2)};
    });
  }
  {
    const PgResult rows = db.query(
        std::string("SELECT ") + role_columns + " FROM roles WHERE guild_id = $1 ORDER BY position, id", id);
    guild.roles = rows.records(read_role);
  }
  return guild;
}

}  // namespace

bool PgStore::create_guild(const GuildId& id, std::string_view name, UserId owner,
                           std::string_view first_channel) {
  return call([&](PgConnection& db) {
    // If the guild id conflicts, nothing else runs and the result is false. Otherwise, within the
    // same call, the owner joins with Rank::owner and a first text channel is created at position
    // 0. The invite code is the id's first 8 characters.
    if (!db.query("INSERT INTO guilds (id, invite_code, name) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING", id,
                  std::string_view(id).substr(0, 8), name)
             .changed_rows()) {
      return false;
    }
    insert_member(db, id, owner, Rank::owner);
    insert_channel(db, id, first_channel, ChannelType::text, std::nullopt);
    return true;
  });
}

std::optional<GuildId> PgStore::guild_by_invite_code(std::string_view code) {
  // invite_code holds the id's first 8 characters, so a shorter code cannot match and skips the
  // query.
  if (code.size() < 8) return std::nullopt;
  return call([&](PgConnection& db) -> std::optional<GuildId> {
    // invite_code narrows the search by the first 8 characters, then the whole given code must be
    // a prefix of the id. A 12-character code therefore matches only an id that begins with those
    // 12.
    const PgResult rows = db.query(
        "SELECT id FROM guilds WHERE invite_code = substr($1::bytea, 1, 8) "
        "AND substr(id, 1, length($1::bytea)) = $1::bytea",
        code);
    if (rows.rows() == 0) return std::nullopt;
    return rows.text(0, 0);
  });
}

std::optional<GuildRecord> PgStore::guild(const GuildId& id) {
  return call([&](PgConnection& db) { return find_guild(db, id); });
}

std::vector<GuildRecord> PgStore::guilds_of(UserId user) {
  return call([&](PgConnection& db) {
    // Guilds are loaded one find_guild at a time in join order. A guild that disappears between
    // the queries returns nullopt and is skipped.
    const PgResult ids =
        db.query("SELECT guild_id FROM guild_members WHERE user_id = $1 ORDER BY joined", user);
    std::vector<GuildRecord> guilds;
    guilds.reserve(static_cast<std::size_t>(ids.rows()));
    for (int row = 0; row < ids.rows(); ++row) {
      if (auto record = find_guild(db, ids.text(row, 0))) guilds.push_back(std::move(*record));
    }
    return guilds;
  });
}

bool PgStore::update_guild(const GuildId& guild, const GuildSettings& settings) {
  return call([&](PgConnection& db) {
    // system_channel is written exactly as given. An unknown guild changes no row and returns
    // false.
    return db
        .query("UPDATE guilds SET name = $1, description = $2, system_channel_id = $3 WHERE id = $4",
               settings.name, settings.description, settings.system_channel, guild)
        .changed_rows();
  });
}

std::optional<Rank> PgStore::rank_of(const GuildId& guild, UserId user) {
  return call([&](PgConnection& db) -> std::optional<Rank> {
    const PgResult rows =
        db.query("SELECT rank FROM guild_members WHERE guild_id = $1 AND user_id = $2", guild, user);
    if (rows.rows() == 0) return std::nullopt;
    return read_rank(rows, 0, 0);
  });
}

bool PgStore::add_member(const GuildId& guild, UserId user, Rank rank) {
  return call([&](PgConnection& db) { return insert_member(db, guild, user, rank); });
}

// The member's roles go by the foreign key from member_roles.
bool PgStore::remove_member(const GuildId& guild, UserId user) {
  return call([&](PgConnection& db) {
    // Returns false when the user was not a member.
    return db.query("DELETE FROM guild_members WHERE guild_id = $1 AND user_id = $2", guild, user)
        .changed_rows();
  });
}

void PgStore::set_rank(const GuildId& guild, UserId user, Rank rank) {
  call([&](PgConnection& db) {
    db.query("UPDATE guild_members SET rank = $1 WHERE guild_id = $2 AND user_id = $3", rank_name(rank),
             guild, user);
  });
}

std::vector<MemberRecord> PgStore::members(const GuildId& guild) {
  return call([&](PgConnection& db) {
    // index_of maps each user id to its member's index. The members come from the first query in
    // join order. Role grants from the second query, in grant order, are attached through this
    // map, and grants for users absent from the first result are dropped.
    std::map<UserId, std::size_t> index_of;
    std::vector<MemberRecord> members;
    const PgResult rows = db.query(
        "SELECT u.id, u.username, m.rank FROM guild_members m JOIN users u ON u.id = m.user_id "
        "WHERE m.guild_id = $1 ORDER BY m.joined",
        guild);
    members = rows.records([&index_of](const PgResult& result, int row) {
      const UserId id{result.integer(row, 0)};
      index_of.emplace(id, static_cast<std::size_t>(row));
      return MemberRecord{.user = {id, result.text(row, 1)}, .rank = read_rank(result, row, 2), .roles = {}};
    });
    const PgResult roles =
        db.query("SELECT user_id, role_id FROM member_roles WHERE guild_id = $1 ORDER BY granted", guild);
    for (int row = 0; row < roles.rows(); ++row) {
      const auto member = index_of.find(UserId{roles.integer(row, 0)});
      if (member != index_of.end()) members[member->second].roles.push_back(RoleId{roles.integer(row, 1)});
    }
    return members;
  });
}

std::vector<UserId> PgStore::member_ids(const GuildId& guild) {
  return call([&](PgConnection& db) {
           return db.query("SELECT user_id FROM guild_members WHERE guild_id = $1 ORDER BY joined", guild);
         })
      .records([](const PgResult& rows, int row) { return UserId{rows.integer(row, 0)}; });
}

GuildSize PgStore::guild_size(const GuildId& guild) {
  const PgResult rows = call([&](PgConnection& db) {
    // One round trip with four scalar subqueries. An unknown guild yields zero for every count.
    return db.query(
        "SELECT (SELECT COUNT(*) FROM channels WHERE guild_id = $1), "
        "(SELECT COUNT(*) FROM categories WHERE guild_id = $1), (SELECT COUNT(*) FROM roles WHERE guild_id = "
        "$1), "
        "(SELECT COUNT(*) FROM guild_members WHERE guild_id = $1)",
        guild);
  });
  return {.channels = as_count(rows.integer(0, 0)),
          .categories = as_count(rows.integer(0, 1)),
          .roles = as_count(rows.integer(0, 2)),
          .members = as_count(rows.integer(0, 3))};
}

Memberships PgStore::memberships(UserId user) {
  const PgResult rows = call([&](PgConnection& db) {
    // owned counts only the user's memberships whose stored rank is 'owner'.
    return db.query(
        "SELECT COUNT(*), COUNT(*) FILTER (WHERE rank = 'owner') FROM guild_members WHERE user_id = $1",
        user);
  });
  return {.joined = as_count(rows.integer(0, 0)), .owned = as_count(rows.integer(0, 1))};
}

ChannelRecord PgStore::add_channel(const GuildId& guild, std::string_view name, ChannelType type,
                                   std::optional<CategoryId> category) {
  return call([&](PgConnection& db) { return insert_channel(db, guild, name, type, category); });
}

std::optional<GuildId> PgStore::guild_of_channel(ChannelId channel) {
  return call([&](PgConnection& db) -> std::optional<GuildId> {
    // An unknown channel yields nullopt.
    const PgResult rows = db.query("SELECT guild_id FROM channels WHERE id = $1", channel);
    if (rows.rows() == 0) return std::nullopt;
    return rows.text(0, 0);
  });
}

CategoryRecord PgStore::add_category(const GuildId& guild, std::string_view name) {
  return call([&](PgConnection& db) {
    // Categories use the same guild lock and MAX + 1 scheme as channels, so the first category
    // gets position 0.
    lock_guild_order(db, guild);
    const PgResult rows = db.query(
        "INSERT INTO categories (guild_id, name, position) SELECT $1::bytea, $2::bytea, "
        "COALESCE(MAX(position) + 1, 0) FROM categories WHERE guild_id = $1 RETURNING id, name, position",
        guild, name);
    return CategoryRecord{CategoryId{rows.integer(0, 0)}, rows.text(0, 1), rows.integer(0, 2)};
  });
}

bool PgStore::has_category(const GuildId& guild, CategoryId category) {
  return call([&](PgConnection& db) {
    return db.query("SELECT 1 FROM categories WHERE id = $1 AND guild_id = $2", category, guild).rows() > 0;
  });
}

bool PgStore::delete_category(const GuildId& guild, CategoryId category) {
  return call([&](PgConnection& db) {
    return db.query("DELETE FROM categories WHERE id = $1 AND guild_id = $2", category, guild).changed_rows();
  });
}

RoleRecord PgStore::add_role(const GuildId& guild, std::string_view name, std::string_view color,
                             bool hoist) {
  return call([&](PgConnection& db) {
    // Unlike channels and categories, the first role gets position 1, and later roles follow the
    // highest position; roles at 1 and 2 give 3.
    lock_guild_order(db, guild);
    return read_role(db.query(std::string("INSERT INTO roles (guild_id, name, color, hoist, position) "
                                          "SELECT $1::bytea, $2::bytea, $3::bytea, $4::boolean, "
                                          "COALESCE(MAX(position) + 1, 1) FROM roles WHERE guild_id = $1 "
                                          "RETURNING ") +
                                  role_columns,
                              guild, name, color, hoist),
                     0);
  });
}

std::optional<RoleRecord> PgStore::update_role(const GuildId& guild, RoleId role, const RoleChange& change) {
  return call([&](PgConnection& db) -> std::optional<RoleRecord> {
    // name and color are always overwritten. hoist and position keep their stored values when the
    // change leaves them null, through COALESCE. A role outside this guild matches no row and
    // yields nullopt.
    const PgResult rows =
        db.query(std::string("UPDATE roles SET name = $1, color = $2, hoist = COALESCE($3, hoist), "
                             "position = COALESCE($4, position) WHERE id = $5 AND guild_id = $6 RETURNING ") +
                     role_columns,
                 change.name, change.color, change.hoist, change.position, role, guild);
    if (rows.rows() == 0) return std::nullopt;
    return read_role(rows, 0);
  });
}

bool PgStore::delete_role(const GuildId& guild, RoleId role) {
  return call([&](PgConnection& db) {
    return db.query("DELETE FROM roles WHERE id = $1 AND guild_id = $2", role, guild).changed_rows();
  });
}

bool PgStore::has_role(const GuildId& guild, RoleId role) {
  return call([&](PgConnection& db) { return find_role(db, guild, role).has_value(); });
}

bool PgStore::add_member_role(const GuildId& guild, UserId user, RoleId role) {
  return call([&](PgConnection& db) {
    // A row is added only when the role belongs to this guild and the user is a member. Otherwise,
    // or on a conflict, nothing changes and the result is false.
    return db
        .query(
            "INSERT INTO member_roles (guild_id, user_id, role_id) SELECT $1::bytea, $2::bigint, $3::bigint "
            "WHERE EXISTS (SELECT 1 FROM roles WHERE id = $3 AND guild_id = $1) "
            "AND EXISTS (SELECT 1 FROM guild_members WHERE guild_id = $1 AND user_id = $2) "
            "ON CONFLICT DO NOTHING",
            guild, user, role)
        .changed_rows();
  });
}

bool PgStore::remove_member_role(const GuildId& guild, UserId user, RoleId role) {
  return call([&](PgConnection& db) {
    return db
        .query("DELETE FROM member_roles WHERE guild_id = $1 AND user_id = $2 AND role_id = $3", guild, user,
               role)
        .changed_rows();
  });
}

MessageId PgStore::add_guild_message(ChannelId channel, UserId sender, std::string_view content,
                                     std::int64_t timestamp) {
  return call([&](PgConnection& db) {
    // The channel's order lock is taken before the insert, as for direct messages, so ids follow
    // the lock order.
    take_order(db, channel);
    return MessageId{db.query("INSERT INTO guild_messages (channel_id, sender_id, content, timestamp) "
                              "VALUES ($1, $2, $3, $4) RETURNING id",
                              channel, sender, content, timestamp)
                         .integer(0, 0)};
  });
}

std::vector<GuildMessageRecord> PgStore::channel_messages(ChannelId channel, std::size_t limit,
                                                          std::optional<MessageId> before) {
  return call([&](PgConnection& db) {
           // Uses the same paging as direct messages: the newest limit messages below
           // upper_bound(before), returned oldest first.
           return db.query(
               "SELECT * FROM (SELECT m.id, u.username, m.content, m.timestamp FROM guild_messages m "
               "JOIN users u ON u.id = m.sender_id WHERE m.channel_id = $1 AND m.id < $2 ORDER BY m.id DESC "
               "LIMIT "
               "$3) "
               "AS page ORDER BY 1",
               channel, upper_bound(before), as_limit(limit));
         })
      .records([](const PgResult& rows, int row) {
        return GuildMessageRecord{MessageId{rows.integer(row, 0)}, rows.text(row, 1), rows.text(row, 2),
                                  rows.integer(row, 3)};
      });
}

}  // namespace velto::relay
