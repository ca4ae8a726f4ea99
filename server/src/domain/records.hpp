#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/channel_type.hpp"
#include "domain/ids.hpp"
#include "domain/kdf_params.hpp"
#include "domain/rank.hpp"

namespace velto::relay {

// What the store keeps, in the shapes the handlers work with.

// An account signs in with its password (version 1) or, once it has params, with the key its
// client derives from the password under them (version 2); password_hash is then the Argon2id
// string of that key's Base64 text, never of anything that would let the relay open the secret key.
struct UserRecord {
  UserId id{};
  std::string username;
  std::string password_hash;  // an Argon2id string; the password itself is never kept
  std::string public_key;     // Base64 as the client sent it, or empty
  std::string encrypted_private_key;
  std::string key_nonce;
  std::optional<KdfParams> kdf{};  // present exactly for version 2
  bool operator==(const UserRecord&) const = default;
};

struct NewUser {
  std::string username;
  std::string password_hash;
  std::string public_key;
  std::string encrypted_private_key;
  std::string key_nonce;
  std::optional<KdfParams> kdf{};
};

// What moving an account to version 2 replaces: the hash, the params and the wrapped secret key.
struct AccountUpgrade {
  std::string password_hash;
  KdfParams kdf;
  std::string encrypted_private_key;
  std::string key_nonce;
};

struct UserRef {
  UserId id{};
  std::string username;
};

// A session token as the store sees it: its hash (BLAKE2b, 32 bytes), never the token.
using SessionHash = std::array<unsigned char, 32>;

// Random bytes the relay keys its answers for unknown names with, so they stay the same for a name.
using RelaySecret = std::array<unsigned char, 32>;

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

// What the owner and admins change about a guild in one request.
struct GuildSettings {
  std::string name;
  std::string description;                  // empty when none
  std::optional<ChannelId> system_channel;  // a text channel of the guild; none: disabled
};

struct GuildRecord {
  GuildId id;
  std::string name;
  std::string description;
  std::optional<ChannelId> system_channel;
  std::vector<ChannelRecord> channels;  // by position, then id
  std::vector<CategoryRecord> categories;
  std::vector<RoleRecord> roles;
};

// What a guild holds, and what a user belongs to, against their caps.
struct GuildSize {
  std::size_t channels = 0;
  std::size_t categories = 0;
  std::size_t roles = 0;
  std::size_t members = 0;
};

struct Memberships {
  std::size_t joined = 0;  // every guild the user is a member of, their own included
  std::size_t owned = 0;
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
