/*
 * Turns one text frame into a typed Request or a DecodeError. decode_request parses the JSON
 * without exceptions, looks the "type" string up in a static table of reader functions, and hands
 * the frame to that reader through a FieldReader. Each reader builds its request from typed member
 * reads. A read that finds a missing or ill-kinded member returns a placeholder and records the
 * member's name, so the reader still finishes. decode_request then asks the FieldReader whether
 * any read failed and, if so, returns bad_field naming the first failed member together with the
 * request's variant index.
 */
#include "wire/request_decoder.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "domain/channel_type.hpp"

namespace velto::relay {
namespace {

using nlohmann::json;

// Ids travel as a JSON number or string. Ours are positive 64-bit row numbers, sent back as a
// number or as its decimal text; any other number or text is read as 0, which names no row.
std::optional<std::int64_t> read_id(const json& value) {
  // A sentinel, not a failure: only values that are neither number nor string give nullopt, and
  // id() turns that into a bad field.
  constexpr std::int64_t names_nothing = 0;
  // Unsigned covers non-negative integers; those above the int64 maximum, such as 2^63, cannot be
  // held and become 0.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(number)
               : names_nothing;
  }
  // Negative integers clamp to 0, e.g. -7 gives 0 while 7 gives 7.
  if (value.is_number_integer()) return std::max(value.get<std::int64_t>(), names_nothing);
  // The only numbers left are floating values such as 1.5, which become 0 rather than being
  // truncated.
  if (value.is_number()) return names_nothing;
  // Booleans, null, arrays and objects give nullopt, the one outcome that fails the member.
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Only the exact text form of a number: no sign, no leading zero, no spaces.
  if (text.empty() || text.size() > 18 || text.front() == '0') return names_nothing;
  // The 18-character cap above keeps every accepted text below the int64 maximum, so from_chars
  // cannot overflow here; a 19-digit id is read as 0.
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be consumed: "42" gives 42, while "4x" stops early and "+4" or " 4" fail
  // to parse, all giving 0.
  if (error != std::errc{} || end != text.data() + text.size()) return names_nothing;
  return number;
}

// Reads the members of one request; the first missing or ill-kinded member is remembered and
// turns the whole request into a DecodeError.
class FieldReader {
 public:
  // Holds a reference to the frame, not a copy, so the reader must not outlive the parsed frame it
  // was given.
  explicit FieldReader(const json& object) : object_(object) {}

  // Required string: a missing member or one of another kind records the failure and yields an
  // empty string as a placeholder, so the reader can keep building its request.
  std::string text(const char* name) {
    const json* value = find(name);
    if (value == nullptr || !value->is_string()) {
      fail(name);
      return {};
    }
    return value->get<std::string>();
  }

  // Absence is not an error and gives nullopt; a present non-string still fails the member.
  std::optional<std::string> optional_text(const char* name) {
    const json* value = find(name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      fail(name);
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  // A role's hoist flag: a boolean, or the number 0 or 1.
  std::optional<bool> optional_flag(const char* name) {
    const json* value = find(name);
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Integers other than 0 and 1, and floats such as 1.0, fail; 1 maps to true and 0 to false.
    if (value->is_number_integer() && (*value == 0 || *value == 1)) return *value == 1;
    fail(name);
    return std::nullopt;
  }

  // Absence reads as false, so callers cannot tell an absent member from an explicit false.
  bool optional_boolean(const char* name) {
    const json* value = find(name);
    if (value == nullptr) return false;
    if (!value->is_boolean()) {
      fail(name);
      return false;
    }
    return value->get<bool>();
  }

  // is_number_integer accepts both signed and unsigned JSON integers; the unsigned check below
  // rejects values that would wrap when read as int64, e.g. 9223372036854775808.
  std::optional<std::int64_t> optional_integer(const char* name) {
    const json* value = find(name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number_integer()) {
      fail(name);
      return std::nullopt;
    }
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail(name);
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }

  // Absence must fail here because optional_integer alone would treat it as no value; the kind and
  // range checks are then shared with optional_integer.
  std::int64_t integer(const char* name) {
    if (find(name) == nullptr) {
      fail(name);
      return 0;
    }
    return optional_integer(name).value_or(0);
  }

  // The three KDF members are read in this order, so if several are bad the salt is the one
  // reported.
  KdfParams kdf_params() { return {text("salt"), integer("opsLimit"), integer("memLimit")}; }

  // A missing member, or a value that is neither number nor string, fails; numbers and texts that
  // are not valid ids still build an Id holding 0.
  template <class Id>
  Id id(const char* name) {
    const json* value = find(name);
    const std::optional<std::int64_t> number = value == nullptr ? std::nullopt : read_id(*value);
    if (!number) {
      fail(name);
      return Id{};
    }
    return Id{*number};
  }

  // Only absence is optional: a present member goes through the full id check, so a present null
  // fails.
  template <class Id>
  std::optional<Id> optional_id(const char* name) {
    if (find(name) == nullptr) return std::nullopt;
    return id<Id>(name);
  }

  // Present, and either null or an id.
  template <class Id>
  std::optional<Id> nullable_id(const char* name) {
    // The reverse of optional_id: here a missing member fails through id(), and only an explicit
    // null yields nullopt.
    const json* value = find(name);
    if (value != nullptr && value->is_null()) return std::nullopt;
    return id<Id>(name);
  }

  ChannelPlace channel_place(const char* name) {
    const json* value = find(name);
    // The two group names give nullopt, meaning no category; any other value, including a missing
    // member, is read as a category id.
    if (value != nullptr && (*value == "text-channels" || *value == "voice-channels")) return std::nullopt;
    return id<CategoryId>(name);
  }

  // An unknown name or a non-string fails, and text is then returned only as a placeholder.
  ChannelType channel_type(const char* name) {
    const json* value = find(name);
    if (value != nullptr && value->is_string()) {
      if (const auto type = channel_type_from_name(value->get_ref<const std::string&>())) return *type;
    }
    fail(name);
    return ChannelType::text;
  }

  // Empty while every read succeeded; otherwise the name of the first member that failed.
  [[nodiscard]] const std::optional<std::string>& bad_field() const { return bad_field_; }

 private:
  [[nodiscard]] const json* find(const char* name) const {
    const auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }
  // Keeps only the first failure, so later reads in the same request cannot change which member is
  // reported.
  void fail(const char* name) {
    if (!bad_field_) bad_field_ = name;
  }

  const json& object_;
  std::optional<std::string> bad_field_;
};

using Reader = Request (*)(FieldReader&);

// A function-local static, so the table is built once, even under concurrent first calls; the
// captureless lambdas convert to the plain function pointer Reader.
const std::map<std::string, Reader, std::less<>>& readers() {
  static const std::map<std::string, Reader, std::less<>> table = {
      {"LOGIN",
       [](FieldReader& f) -> Request {
         // Members of a braced initializer are evaluated left to right, so each reader reads in
         // the order written and the reported member is the leftmost bad one.
         return Login{f.text("username"), f.text("password")};
       }},
      {"RESUME_SESSION", [](FieldReader& f) -> Request { return ResumeSession{f.text("sessionToken")}; }},
      {"END_SESSION", [](FieldReader& f) -> Request { return EndSession{f.text("sessionToken")}; }},
      {"REGISTER",
       [](FieldReader& f) -> Request {
         // The three key members may be absent and then become empty strings, but if present they
         // must be strings.
         return Register{f.text("username"), f.text("password"), f.optional_text("publicKey").value_or(""),
                         f.optional_text("encryptedPrivateKey").value_or(""),
                         f.optional_text("keyNonce").value_or("")};
       }},
      {"GET_ACCOUNT_PARAMS", [](FieldReader& f) -> Request { return GetAccountParams{f.text("username")}; }},
      {"REGISTER_V2",
       [](FieldReader& f) -> Request {
         // Unlike REGISTER, every key member is required here, with kdf_params reading salt,
         // opsLimit and memLimit in between.
         return RegisterV2{f.text("username"),
                           f.text("authKey"),
                           f.kdf_params(),
                           f.text("publicKey"),
                           f.text("encryptedPrivateKey"),
                           f.text("keyNonce")};
       }},
      {"LOGIN_V2",
       [](FieldReader& f) -> Request {
         return LoginV2{f.text("username"), f.text("authKey")};
       }},
      {"UPGRADE_ACCOUNT",
       [](FieldReader& f) -> Request {
         return UpgradeAccount{f.text("password"), f.text("authKey"), f.kdf_params(),
                               f.text("encryptedPrivateKey"), f.text("keyNonce")};
       }},
      {"FETCH_CONVERSATIONS", [](FieldReader&) -> Request { return FetchConversations{}; }},
      {"FETCH_FRIENDS", [](FieldReader&) -> Request { return FetchFriends{}; }},
      {"FETCH_GUILDS", [](FieldReader&) -> Request { return FetchGuilds{}; }},
      {"GET_PUBLIC_KEY", [](FieldReader& f) -> Request { return GetPublicKey{f.text("username")}; }},
      {"FETCH_MSGS",
       [](FieldReader& f) -> Request {
         // beforeId may be absent; if present it must be a number or a string, so a null fails.
         return FetchMessages{f.text("withUser"), f.optional_id<MessageId>("beforeId")};
       }},
      {"SEND_MSG",
       [](FieldReader& f) -> Request {
         // encrypted defaults to false when absent; the nonce and both public keys stay nullopt
         // when absent.
         return SendMessage{f.text("recipient"),
                            f.text("content"),
                            f.optional_boolean("encrypted"),
                            f.optional_text("nonce"),
                            f.optional_text("senderPublicKey"),
                            f.optional_text("recipientPublicKey")};
       }},
      {"FETCH_CHANNEL_MSGS",
       [](FieldReader& f) -> Request {
         // channelId is a numeric id, while the guild requests below take guildId as text.
         return FetchChannelMessages{f.id<ChannelId>("channelId"), f.optional_id<MessageId>("beforeId")};
       }},
      {"FETCH_GUILD_MEMBERS", [](FieldReader& f) -> Request { return FetchGuildMembers{f.text("guildId")}; }},
      // Guild messages are never sealed: their "encrypted" member carries nothing and is not read.
      {"SEND_GUILD_MSG",
       [](FieldReader& f) -> Request {
         return SendGuildMessage{f.id<ChannelId>("channelId"), f.text("content")};
       }},
      {"CREATE_GUILD", [](FieldReader& f) -> Request { return CreateGuild{f.text("name")}; }},
      {"JOIN_GUILD", [](FieldReader& f) -> Request { return JoinGuild{f.text("inviteCode")}; }},
      {"UPDATE_GUILD",
       [](FieldReader& f) -> Request {
         // systemChannelId must be present; null gives no channel and an id names one.
         return UpdateGuild{f.text("guildId"), f.text("name"), f.text("description"),
                            f.nullable_id<ChannelId>("systemChannelId")};
       }},
      {"LEAVE_GUILD", [](FieldReader& f) -> Request { return LeaveGuild{f.text("guildId")}; }},
      {"CREATE_CHANNEL",
       [](FieldReader& f) -> Request {
         // categoryId takes one of the two group names or a category id; channelType must name a
         // known type.
         return CreateChannel{f.text("guildId"), f.text("name"), f.channel_place("categoryId"),
                              f.channel_type("channelType")};
       }},
      {"CREATE_CATEGORY",
       [](FieldReader& f) -> Request {
         return CreateCategory{f.text("guildId"), f.text("name")};
       }},
      {"DELETE_CATEGORY",
       [](FieldReader& f) -> Request {
         return DeleteCategory{f.text("guildId"), f.id<CategoryId>("categoryId")};
       }},
      {"CREATE_ROLE",
       [](FieldReader& f) -> Request {
         // An absent hoist means false here, unlike UPDATE_ROLE, where its absence stays nullopt.
         return CreateRole{f.text("guildId"), f.text("name"), f.text("color"),
                           f.optional_flag("hoist").value_or(false)};
       }},
      {"UPDATE_ROLE",
       [](FieldReader& f) -> Request {
         // hoist and position stay nullopt when absent; a present position must fit int64.
         return UpdateRole{f.text("guildId"), f.id<RoleId>("roleId"),   f.text("name"),
                           f.text("color"),   f.optional_flag("hoist"), f.optional_integer("position")};
       }},
      {"DELETE_ROLE",
       [](FieldReader& f) -> Request {
         return DeleteRole{f.text("guildId"), f.id<RoleId>("roleId")};
       }},
      {"ADD_MEMBER_ROLE",
       [](FieldReader& f) -> Request {
         return AddMemberRole{f.text("guildId"), f.id<UserId>("targetUserId"), f.id<RoleId>("roleId")};
       }},
      {"REMOVE_MEMBER_ROLE",
       [](FieldReader& f) -> Request {
         return RemoveMemberRole{f.text("guildId"), f.id<UserId>("targetUserId"), f.id<RoleId>("roleId")};
       }},
      {"SEND_FRIEND_REQUEST",
       [](FieldReader& f) -> Request { return SendFriendRequest{f.text("recipient")}; }},
      {"ACCEPT_FRIEND_REQUEST",
       [](FieldReader& f) -> Request { return AcceptFriendRequest{f.id<FriendRequestId>("requestId")}; }},
      {"REJECT_FRIEND_REQUEST",
       [](FieldReader& f) -> Request { return RejectFriendRequest{f.id<FriendRequestId>("requestId")}; }},
      {"REMOVE_FRIEND", [](FieldReader& f) -> Request { return RemoveFriend{f.text("friendUsername")}; }},
  };
  return table;
}

}  // namespace

DecodeResult decode_request(std::string_view text) {
  // With allow_exceptions false, malformed text yields a discarded value instead of throwing,
  // which the next line checks.
  const json frame = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (frame.is_discarded()) return DecodeError{DecodeError::Kind::not_json, {}};
  // Valid JSON that is not an object, such as an array or a number, is treated as having no type.
  const auto type = frame.is_object() ? frame.find("type") : frame.end();
  if (type == frame.end() || !type->is_string()) return DecodeError{DecodeError::Kind::not_request, {}};
  // Lookup is by exact, case-sensitive name, so "login" is unknown_type.
  const auto reader = readers().find(type->get_ref<const std::string&>());
  if (reader == readers().end()) return DecodeError{DecodeError::Kind::unknown_type, {}};
  FieldReader fields(frame);
  // The reader returns a Request even after a failed read, because failed reads yield
  // placeholders.
  Request request = reader->second(fields);
  // The partly filled request is dropped; only its variant index is kept, so the error can still
  // be counted under its request's type.
  if (fields.bad_field())
    return DecodeError{DecodeError::Kind::bad_field, *fields.bad_field(), request.index()};
  return request;
}

}  // namespace velto::relay
