/*
 * Turns the relay's records into the JSON text of each outgoing frame. Every public builder starts
 * from typed(), which puts "type" first in an ordered_json object, then adds its members in the
 * order the client reads them, and ends in text_of(). The helpers in the unnamed namespace build
 * the shared shapes (messages, channels, categories, roles, guilds and members), so a record looks
 * the same in a list frame and in an event frame. The PresenceView is read at build time, so each
 * online flag reflects the moment the frame was made.
 */
#include "wire/relay_messages.hpp"

#include <nlohmann/json.hpp>

#include "domain/channel_type.hpp"
#include "domain/rank.hpp"

namespace velto::relay::relay_message {
namespace {

using Json = nlohmann::ordered_json;

std::string text_of(const Json& frame) {
  // Stored text arrived as checked UTF-8; replacing rather than throwing keeps a bad row from
  // silencing a whole reply.
  return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ordered_json keeps insertion order, so this member is always serialized first.
Json typed(std::string_view type) { return Json{{"type", type}}; }

// What this relay speaks beyond the base protocol; a client asks for none of it unless named here.
Json features() { return Json::array({"sessionResume", "guildSettings", "memberEvents", "historyPages"}); }

// NEW_MSG passes false and HISTORY passes true. Optional fields are left out entirely when absent,
// never sent as null.
Json direct_message_json(const DirectMessageRecord& message, bool with_recipient) {
  Json record = {{"id", raw(message.id)}, {"sender", message.sender}};
  if (with_recipient) record["recipient"] = message.recipient;
  record["content"] = message.content;
  record["timestamp"] = message.timestamp;
  record["encrypted"] = message.encrypted;
  if (message.nonce) record["nonce"] = *message.nonce;
  if (message.sender_public_key) record["senderPublicKey"] = *message.sender_public_key;
  if (message.recipient_public_key) record["recipientPublicKey"] = *message.recipient_public_key;
  return record;
}

// No category member; a channel's place is given by its category's nested list, or by categoryId
// in CHANNEL_CREATED.
Json channel_json(const ChannelRecord& channel) {
  return {{"id", raw(channel.id)},
          {"name", channel.name},
          {"type", channel_type_name(channel.type)},
          {"position", channel.position}};
}

Json channels_json(const std::vector<ChannelRecord>& channels,
                   const std::optional<CategoryId>& only_in = {}) {
  Json list = Json::array();
  for (const ChannelRecord& channel : channels) {
    // Comparing two optionals: with only_in empty, every channel passes. With a category given, a
    // channel without one never matches, since an empty optional differs from an engaged one.
    if (!only_in || channel.category == only_in) list.push_back(channel_json(channel));
  }
  return list;
}

// The channels nested here are also in the guild's flat "channels" list, so a categorized channel
// appears twice in a guild.
Json category_json(const CategoryRecord& category, const std::vector<ChannelRecord>& channels) {
  return {
      {"id", raw(category.id)}, {"name", category.name}, {"channels", channels_json(channels, category.id)}};
}

// Hoist goes out as the number 0 or 1: the client marks a role "Hoisted" only for exactly 1.
Json role_json(const RoleRecord& role) {
  return {{"id", raw(role.id)},
          {"name", role.name},
          {"color", role.color},
          {"hoist", role.hoist ? 1 : 0},
          {"position", role.position}};
}

// Without categories the client groups channels into its own "text" and "voice" pairs; an empty
// list would instead show an empty board, so the member is left out.
// A guild without a system channel says so with null.
Json system_channel_json(const std::optional<ChannelId>& channel) {
  // With a channel present, the frame carries its number.
  return channel ? Json(raw(*channel)) : Json(nullptr);
}

Json guild_json(const GuildRecord& guild) {
  // Unlike the other ids, guild.id is written as it is rather than through raw(), so it reaches
  // the client as a string.
  Json record = {{"id", guild.id},
                 {"name", guild.name},
                 {"description", guild.description},
                 {"systemChannelId", system_channel_json(guild.system_channel)},
                 {"channels", channels_json(guild.channels)}};
  if (!guild.categories.empty()) {
    Json categories = Json::array();
    for (const CategoryRecord& category : guild.categories) {
      categories.push_back(category_json(category, guild.channels));
    }
    record["categories"] = std::move(categories);
  }
  // "roles" is always present, as an empty array when the guild has none.
  Json roles = Json::array();
  for (const RoleRecord& role : guild.roles) roles.push_back(role_json(role));
  record["roles"] = std::move(roles);
  return record;
}

void add_page_members(Json& frame, bool has_older, const std::optional<MessageId>& before) {
  frame["hasOlder"] = has_older;
  // beforeId is echoed only for an older page. A first page, asked without before, has hasOlder
  // alone.
  if (before) frame["beforeId"] = raw(*before);
}

// Always marks guild messages unencrypted and has no nonce or key members, unlike
// direct_message_json.
Json guild_message_json(const GuildMessageRecord& message) {
  return {{"id", raw(message.id)},
          {"sender", message.sender},
          {"content", message.content},
          {"timestamp", message.timestamp},
          {"encrypted", false}};
}

// Members carry their id as both "user_id" and "userId": the member list reads the first, the
// member-role events are matched against the second.
Json member_json(const MemberRecord& member, const PresenceView& presence) {
  Json roles = Json::array();
  for (const RoleId role : member.roles) roles.push_back(raw(role));
  // "role" is the member's rank name, separate from "roles", the ids of the guild roles they hold.
  return {{"user_id", raw(member.user.id)},   {"userId", raw(member.user.id)},
          {"username", member.user.username}, {"online", presence.is_online(member.user.id)},
          {"roles", std::move(roles)},        {"role", rank_name(member.rank)}};
}

Json guild_event(std::string_view type, const GuildId& guild) {
  Json frame = typed(type);
  frame["guildId"] = guild;
  return frame;
}

// Both member-role events share this shape: guildId, userId, roleId, all after "type".
std::string member_role_event(std::string_view type, const GuildId& guild, UserId user, RoleId role) {
  Json frame = guild_event(type, guild);
  frame["userId"] = raw(user);
  frame["roleId"] = raw(role);
  return text_of(frame);
}

}  // namespace

// Used with the texts in error_texts.hpp.
std::string error(std::string_view text) {
  Json frame = typed("ERROR");
  frame["message"] = text;
  return text_of(frame);
}

// Every frame's "type" comes first.
bool is_error(std::string_view frame) { return frame.starts_with(R"({"type":"ERROR")"); }

// Each key field is left out when empty, so an account registered without keys gets none of the
// three. The token comes last, after features.
std::string login_success(const UserRecord& user, std::string_view session_token) {
  Json frame = typed("LOGIN_SUCCESS");
  frame["userId"] = raw(user.id);
  frame["username"] = user.username;
  if (!user.public_key.empty()) frame["publicKey"] = user.public_key;
  if (!user.encrypted_private_key.empty()) frame["encryptedPrivateKey"] = user.encrypted_private_key;
  if (!user.key_nonce.empty()) frame["keyNonce"] = user.key_nonce;
  frame["features"] = features();
  frame["sessionToken"] = session_token;
  return text_of(frame);
}

// Carries no key material, unlike login_success; the resumed connection keeps what the earlier
// sign-in delivered.
std::string session_resumed(const UserRef& user) {
  Json frame = typed("SESSION_RESUMED");
  frame["userId"] = raw(user.id);
  frame["username"] = user.username;
  frame["features"] = features();
  return text_of(frame);
}

std::string register_success() { return text_of(typed("REGISTER_SUCCESS")); }

// Example: with kdf empty, the frame is {"type":"ACCOUNT_PARAMS","username":…,"version":1} with no
// salt or limits.
std::string account_params(std::string_view username, const std::optional<KdfParams>& kdf) {
  Json frame = typed("ACCOUNT_PARAMS");
  frame["username"] = username;
  frame["version"] = kdf ? 2 : 1;
  if (kdf) {
    frame["salt"] = kdf->salt;
    frame["opsLimit"] = kdf->ops_limit;
    frame["memLimit"] = kdf->mem_limit;
  }
  return text_of(frame);
}

std::string account_upgraded() { return text_of(typed("ACCOUNT_UPGRADED")); }

std::string new_direct_message(const DirectMessageRecord& message) {
  Json frame = typed("NEW_MSG");
  // update() merges the record's members at the top level, after "type", instead of nesting them
  // as NEW_GUILD_MSG does.
  frame.update(direct_message_json(message, /*with_recipient=*/false));
  return text_of(frame);
}

std::string history(std::string_view with_user, const std::vector<DirectMessageRecord>& messages,
                    bool has_older, const std::optional<MessageId>& before) {
  Json list = Json::array();
  for (const auto& message : messages) list.push_back(direct_message_json(message, /*with_recipient=*/true));
  Json frame = typed("HISTORY");
  frame["withUser"] = with_user;
  add_page_members(frame, has_older, before);
  frame["messages"] = std::move(list);
  return text_of(frame);
}

std::string all_conversations(const std::vector<std::string>& partners) {
  Json frame = typed("ALL_CONVERSATIONS");
  // A vector of strings serializes as a JSON array of usernames.
  frame["conversations"] = partners;
  return text_of(frame);
}

std::string public_key(std::string_view username, std::string_view key) {
  Json frame = typed("PUBLIC_KEY");
  frame["username"] = username;
  frame["publicKey"] = key;
  return text_of(frame);
}

// Friends carry presence. Requests carry their numeric id, which AcceptFriendRequest and
// RejectFriendRequest send back. Outgoing ones name the recipient and pending ones the sender.
std::string friends_list(const std::vector<UserRef>& friends,
                         const std::vector<FriendRequestRecord>& outgoing,
                         const std::vector<FriendRequestRecord>& pending, const PresenceView& presence) {
  Json friend_list = Json::array();
  for (const UserRef& user : friends) {
    friend_list.push_back({{"username", user.username}, {"online", presence.is_online(user.id)}});
  }
  Json outgoing_list = Json::array();
  for (const auto& request : outgoing) {
    outgoing_list.push_back({{"id", raw(request.id)}, {"username", request.recipient.username}});
  }
  Json pending_list = Json::array();
  for (const auto& request : pending) {
    pending_list.push_back({{"id", raw(request.id)}, {"sender", request.sender.username}});
  }
  Json frame = typed("FRIENDS_LIST");
  frame["friends"] = std::move(friend_list);
  frame["outgoing"] = std::move(outgoing_list);
  frame["pending"] = std::move(pending_list);
  return text_of(frame);
}

std::string friend_online(std::string_view username) {
  Json frame = typed("FRIEND_ONLINE");
  frame["username"] = username;
  return text_of(frame);
}

std::string friend_offline(std::string_view username) {
  Json frame = typed("FRIEND_OFFLINE");
  frame["username"] = username;
  return text_of(frame);
}

std::string friend_request_received(const FriendRequestRecord& request) {
  Json frame = typed("FRIEND_REQUEST_RECEIVED");
  frame["id"] = raw(request.id);
  frame["sender"] = request.sender.username;
  return text_of(frame);
}

// Both carry no members beyond "type".
std::string friend_added() { return text_of(typed("FRIEND_ADDED")); }
std::string friend_removed() { return text_of(typed("FRIEND_REMOVED")); }

std::string guilds_list(const std::vector<GuildRecord>& guilds) {
  Json list = Json::array();
  for (const GuildRecord& guild : guilds) list.push_back(guild_json(guild));
  Json frame = typed("GUILDS_LIST");
  frame["guilds"] = std::move(list);
  return text_of(frame);
}

std::string guild_created(const GuildRecord& guild) {
  Json frame = typed("GUILD_CREATED");
  frame["guild"] = guild_json(guild);
  return text_of(frame);
}

// Sends every setting, not only the changed ones, so a client can overwrite its copy whole.
std::string guild_updated(const GuildId& guild, const GuildSettings& settings) {
  Json frame = guild_event("GUILD_UPDATED", guild);
  frame["name"] = settings.name;
  frame["description"] = settings.description;
  frame["systemChannelId"] = system_channel_json(settings.system_channel);
  return text_of(frame);
}

std::string guild_members(const std::vector<MemberRecord>& members, const PresenceView& presence) {
  Json list = Json::array();
  for (const MemberRecord& member : members) list.push_back(member_json(member, presence));
  Json frame = typed("GUILD_MEMBERS");
  frame["members"] = std::move(list);
  return text_of(frame);
}

// Uses the same member shape as guild_members, so a client can append it to its list unchanged.
std::string member_joined(const GuildId& guild, const MemberRecord& member, const PresenceView& presence) {
  Json frame = guild_event("MEMBER_JOINED", guild);
  frame["member"] = member_json(member, presence);
  return text_of(frame);
}

// Goes to those who remain, with the departed user's id; guild_left carries only the guild, since
// the receiver is the one who left.
std::string member_left(const GuildId& guild, UserId user) {
  Json frame = guild_event("MEMBER_LEFT", guild);
  frame["userId"] = raw(user);
  return text_of(frame);
}

std::string guild_left(const GuildId& guild) { return text_of(guild_event("GUILD_LEFT", guild)); }

// Same page members as history, but keyed by channelId, with guild message shapes.
std::string channel_history(ChannelId channel, const std::vector<GuildMessageRecord>& messages,
                            bool has_older, const std::optional<MessageId>& before) {
  Json list = Json::array();
  for (const auto& message : messages) list.push_back(guild_message_json(message));
  Json frame = typed("CHANNEL_HISTORY");
  frame["channelId"] = raw(channel);
  add_page_members(frame, has_older, before);
  frame["messages"] = std::move(list);
  return text_of(frame);
}

// The message is nested under "message", unlike NEW_MSG, which flattens it.
std::string new_guild_message(ChannelId channel, const GuildMessageRecord& message) {
  Json frame = typed("NEW_GUILD_MSG");
  frame["channelId"] = raw(channel);
  frame["message"] = guild_message_json(message);
  return text_of(frame);
}

// The category rides along so clients can place the channel in it; the flat list alone cannot.
std::string channel_created(const GuildId& guild, const ChannelRecord& channel) {
  Json frame = guild_event("CHANNEL_CREATED", guild);
  frame["channel"] = channel_json(channel);
  // Left out for a channel with no category.
  if (channel.category) frame["categoryId"] = raw(*channel.category);
  return text_of(frame);
}

std::string category_created(const GuildId& guild, const CategoryRecord& category) {
  Json frame = guild_event("CATEGORY_CREATED", guild);
  // An empty vector gives "channels": [], so a new category is always announced empty.
  frame["category"] = category_json(category, {});
  return text_of(frame);
}

std::string category_deleted(const GuildId& guild, CategoryId category) {
  Json frame = guild_event("CATEGORY_DELETED", guild);
  frame["categoryId"] = raw(category);
  return text_of(frame);
}

std::string role_created(const GuildId& guild, const RoleRecord& role) {
  Json frame = guild_event("ROLE_CREATED", guild);
  frame["role"] = role_json(role);
  return text_of(frame);
}

// Same shape as role_created, so a client can replace the role by id.
std::string role_updated(const GuildId& guild, const RoleRecord& role) {
  Json frame = guild_event("ROLE_UPDATED", guild);
  frame["role"] = role_json(role);
  return text_of(frame);
}

// Only the id goes out; the client drops the role from its own copy.
std::string role_deleted(const GuildId& guild, RoleId role) {
  Json frame = guild_event("ROLE_DELETED", guild);
  frame["roleId"] = raw(role);
  return text_of(frame);
}

std::string member_role_added(const GuildId& guild, UserId user, RoleId role) {
  return member_role_event("MEMBER_ROLE_ADDED", guild, user, role);
}

std::string member_role_removed(const GuildId& guild, UserId user, RoleId role) {
  return member_role_event("MEMBER_ROLE_REMOVED", guild, user, role);
}

}  // namespace velto::relay::relay_message
