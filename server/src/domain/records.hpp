#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/channel_type.hpp"
#include "domain/ids.hpp"
#include "domain/rank.hpp"

namespace velto::relay {

// What the store keeps, in the shapes the handlers work with.

struct UserRecord {
  UserId id{};
  std::string username;
  std::string password_hash;  // an Argon2id string; the password itself is never kept
  std::string public_key;     // Base64 as the client sent it, or empty
  std::string encrypted_private_key;
  std::string key_nonce;
};

struct NewUser {
  std::string username;
  std::string password_hash;
  std::string public_key;
  std::string encrypted_private_key;
  std::string key_nonce;
};

struct UserRef {
  UserId id{};
  std::string username;
};

// A session token as the store sees it: its hash (BLAKE2b, 32 bytes), never the token.
using SessionHash = std::array<unsigned char, 32>;

struct DirectMessageRecord {
  MessageId id{};
  std::string sender;
  std::string recipient;
  std::string content;
  std::int64_t timestamp = 0;
  bool encrypted = false;
  std::optional<std::string> nonce;
  std::optional<std::string> sender_public_key;
  std::optional<std::string> recipient_public_key;
};

struct NewDirectMessage {
  UserId sender{};
  UserId recipient{};
  std::string content;
  std::int64_t timestamp = 0;
  bool encrypted = false;
  std::optional<std::string> nonce;
  std::optional<std::string> sender_public_key;
  std::optional<std::string> recipient_public_key;
};

struct FriendRequestRecord {
  FriendRequestId id{};
  UserRef sender;
  UserRef recipient;
};

struct ChannelRecord {
  ChannelId id{};
  std::string name;
  ChannelType type = ChannelType::text;
  std::int64_t position = 0;
  std::optional<CategoryId> category;
};

struct CategoryRecord {
  CategoryId id{};
  std::string name;
  std::int64_t position = 0;
};

struct RoleRecord {
  RoleId id{};
  std::string name;
  std::string color;
  bool hoist = false;
  std::int64_t position = 0;
};

struct GuildRecord {
  GuildId id;
  std::string name;
  std::vector<ChannelRecord> channels;  // by position, then id
  std::vector<CategoryRecord> categories;
  std::vector<RoleRecord> roles;
};

struct MemberRecord {
  UserRef user;
  Rank rank = Rank::member;
  std::vector<RoleId> roles;
};

struct GuildMessageRecord {
  MessageId id{};
  std::string sender;
  std::string content;
  std::int64_t timestamp = 0;
};

}  // namespace velto::relay
