#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "domain/channel_type.hpp"
#include "domain/ids.hpp"
#include "domain/kdf_params.hpp"

namespace velto::relay {

// The requests a client may send, one struct per "type", fields as they arrive (unvalidated
// beyond their JSON kind). Ids the client sends back come as numbers or as their text form and
// arrive here as numbers either way; an id that is not one of ours arrives as 0 and finds nothing.

struct Login {
  std::string username;
  std::string password;
  bool operator==(const Login&) const = default;
};
// Signs a new connection in as the user a sign-in on another connection issued the token to.
struct ResumeSession {
  std::string session_token;
  bool operator==(const ResumeSession&) const = default;
};
// Ends a session at sign-out: its token signs no connection in again. Only the caller's own.
struct EndSession {
  std::string session_token;
  bool operator==(const EndSession&) const = default;
};
struct Register {
  std::string username;
  std::string password;
  std::string public_key;  // each of the three key fields is empty when the client left it out
  std::string encrypted_private_key;
  std::string key_nonce;
  bool operator==(const Register&) const = default;
};
// Accounts of version 2 send, in place of the password, an authentication key the client derives
// from it (Base64 of 32 bytes); the relay keeps only a slow hash of that key's text.
struct GetAccountParams {  // allowed before sign-in
  std::string username;
  bool operator==(const GetAccountParams&) const = default;
};
struct RegisterV2 {
  std::string username;
  std::string auth_key;
  KdfParams kdf;
  std::string public_key;
  std::string encrypted_private_key;
  std::string key_nonce;
  bool operator==(const RegisterV2&) const = default;
};
struct LoginV2 {
  std::string username;
  std::string auth_key;
  bool operator==(const LoginV2&) const = default;
};
// Moves the signed-in account from version 1 to 2, proven by its password: the secret key comes
// newly wrapped with the key derived under the new params.
struct UpgradeAccount {
  std::string password;
  std::string auth_key;
  KdfParams kdf;
  std::string encrypted_private_key;
  std::string key_nonce;
  bool operator==(const UpgradeAccount&) const = default;
};
struct FetchConversations {
  bool operator==(const FetchConversations&) const = default;
};
struct FetchFriends {
  bool operator==(const FetchFriends&) const = default;
};
struct FetchGuilds {
  bool operator==(const FetchGuilds&) const = default;
};
struct GetPublicKey {
  std::string username;
  bool operator==(const GetPublicKey&) const = default;
};
// With `before`, the page of messages older than that one; without, the newest.
struct FetchMessages {
  std::string with_user;
  std::optional<MessageId> before{};
  bool operator==(const FetchMessages&) const = default;
};
struct SendMessage {
  std::string recipient;
  std::string content;
  bool encrypted = false;
  std::optional<std::string> nonce;
  std::optional<std::string> sender_public_key;
  std::optional<std::string> recipient_public_key;
  bool operator==(const SendMessage&) const = default;
};
struct FetchChannelMessages {
  ChannelId channel_id{};
  std::optional<MessageId> before{};
  bool operator==(const FetchChannelMessages&) const = default;
};
struct FetchGuildMembers {
  GuildId guild_id;
  bool operator==(const FetchGuildMembers&) const = default;
};
struct SendGuildMessage {
  ChannelId channel_id{};
  std::string content;
  bool operator==(const SendGuildMessage&) const = default;
};
struct CreateGuild {
  std::string name;
  bool operator==(const CreateGuild&) const = default;
};
struct JoinGuild {
  std::string invite_code;
  bool operator==(const JoinGuild&) const = default;
};
// A system channel of null turns the guild's notices off.
struct UpdateGuild {
  GuildId guild_id;
  std::string name;
  std::string description;
  std::optional<ChannelId> system_channel;
  bool operator==(const UpdateGuild&) const = default;
};
struct LeaveGuild {
  GuildId guild_id;
  bool operator==(const LeaveGuild&) const = default;
};
// Where a new channel goes: one of the guild's categories, or none (the client's fallback groups
// "text-channels" and "voice-channels" for a guild without categories).
using ChannelPlace = std::optional<CategoryId>;
struct CreateChannel {
  GuildId guild_id;
  std::string name;
  ChannelPlace category;
  ChannelType type = ChannelType::text;
  bool operator==(const CreateChannel&) const = default;
};
struct CreateCategory {
  GuildId guild_id;
  std::string name;
  bool operator==(const CreateCategory&) const = default;
};
struct DeleteCategory {
  GuildId guild_id;
  CategoryId category_id{};
  bool operator==(const DeleteCategory&) const = default;
};
struct CreateRole {
  GuildId guild_id;
  std::string name;
  std::string color;
  bool hoist = false;
  bool operator==(const CreateRole&) const = default;
};
struct UpdateRole {
  GuildId guild_id;
  RoleId role_id{};
  std::string name;
  std::string color;
  std::optional<bool> hoist;             // absent: unchanged
  std::optional<std::int64_t> position;  // absent: the role keeps its place
  bool operator==(const UpdateRole&) const = default;
};
struct DeleteRole {
  GuildId guild_id;
  RoleId role_id{};
  bool operator==(const DeleteRole&) const = default;
};
struct AddMemberRole {
  GuildId guild_id;
  UserId target_user_id{};
  RoleId role_id{};
  bool operator==(const AddMemberRole&) const = default;
};
struct RemoveMemberRole {
  GuildId guild_id;
  UserId target_user_id{};
  RoleId role_id{};
  bool operator==(const RemoveMemberRole&) const = default;
};
struct SendFriendRequest {
  std::string recipient;
  bool operator==(const SendFriendRequest&) const = default;
};
struct AcceptFriendRequest {
  FriendRequestId request_id{};
  bool operator==(const AcceptFriendRequest&) const = default;
};
struct RejectFriendRequest {
  FriendRequestId request_id{};
  bool operator==(const RejectFriendRequest&) const = default;
};
struct RemoveFriend {
  std::string friend_username;
  bool operator==(const RemoveFriend&) const = default;
};

using Request =
    std::variant<Login, ResumeSession, EndSession, Register, GetAccountParams, RegisterV2, LoginV2,
                 UpgradeAccount, FetchConversations, FetchFriends, FetchGuilds, GetPublicKey, FetchMessages,
                 SendMessage, FetchChannelMessages, FetchGuildMembers, SendGuildMessage, CreateGuild,
                 JoinGuild, UpdateGuild, LeaveGuild, CreateChannel, CreateCategory, DeleteCategory,
                 CreateRole, UpdateRole, DeleteRole, AddMemberRole, RemoveMemberRole, SendFriendRequest,
                 AcceptFriendRequest, RejectFriendRequest, RemoveFriend>;

}  // namespace velto::relay
