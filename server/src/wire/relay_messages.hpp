#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/kdf_params.hpp"
#include "domain/presence_view.hpp"
#include "domain/records.hpp"

namespace velto::relay::relay_message {

// The frames the relay sends, each as compact JSON text: "type" first, then the members the client
// reads. Ids go out as JSON numbers, guild ids as strings.
std::string error(std::string_view text);
bool is_error(std::string_view frame);  // a frame error() made
// Both name the relay's extensions of the base protocol in "features".
std::string login_success(const UserRecord& user, std::string_view session_token);
std::string session_resumed(const UserRef& user);
std::string register_success();
// Version 2 with the params when there are any, otherwise version 1 (the account sends its password).
std::string account_params(std::string_view username, const std::optional<KdfParams>& kdf);
std::string account_upgraded();

std::string new_direct_message(const DirectMessageRecord& message);
// A page of older messages echoes the `before` it was asked for; every history says whether there
// are messages older than its first.
std::string history(std::string_view with_user, const std::vector<DirectMessageRecord>& messages,
                    bool has_older, const std::optional<MessageId>& before);
std::string all_conversations(const std::vector<std::string>& partners);
std::string public_key(std::string_view username, std::string_view key);

std::string friends_list(const std::vector<UserRef>& friends,
                         const std::vector<FriendRequestRecord>& outgoing,
                         const std::vector<FriendRequestRecord>& pending, const PresenceView& presence);
std::string friend_online(std::string_view username);
std::string friend_offline(std::string_view username);
std::string friend_request_received(const FriendRequestRecord& request);
std::string friend_added();
std::string friend_removed();

std::string guilds_list(const std::vector<GuildRecord>& guilds);
std::string guild_created(const GuildRecord& guild);
std::string guild_updated(const GuildId& guild, const GuildSettings& settings);
std::string guild_members(const std::vector<MemberRecord>& members, const PresenceView& presence);
std::string member_joined(const GuildId& guild, const MemberRecord& member, const PresenceView& presence);
std::string member_left(const GuildId& guild, UserId user);
std::string guild_left(const GuildId& guild);
std::string channel_history(ChannelId channel, const std::vector<GuildMessageRecord>& messages,
                            bool has_older, const std::optional<MessageId>& before);
std::string new_guild_message(ChannelId channel, const GuildMessageRecord& message);
std::string channel_created(const GuildId& guild, const ChannelRecord& channel);
std::string category_created(const GuildId& guild, const CategoryRecord& category);
std::string category_deleted(const GuildId& guild, CategoryId category);
std::string role_created(const GuildId& guild, const RoleRecord& role);
std::string role_updated(const GuildId& guild, const RoleRecord& role);
std::string role_deleted(const GuildId& guild, RoleId role);
std::string member_role_added(const GuildId& guild, UserId user, RoleId role);
std::string member_role_removed(const GuildId& guild, UserId user, RoleId role);

}  // namespace velto::relay::relay_message
