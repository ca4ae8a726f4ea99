/*
 * Checks that decode_request turns one frame's text into a DecodeResult, which holds either a
 * Request or a DecodeError that carries a kind and a field name. The first test decodes a valid
 * frame of each request type and compares it to the Request it should become. The second test
 * feeds frames that are not valid requests and checks the error kind, and the field name when the
 * error is about a field. The third test checks that request_type and request_type_name agree, so
 * each wire name maps to its counter index and anything that is not a request maps to
 * unknown_request_type.
 */
#include "wire/request_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/request_type.hpp"

namespace velto::relay {
namespace {

// Optional fields that are left out take defaults. A REGISTER without keys gets empty strings, a
// CREATE_ROLE without hoist gets false, and an UPDATE_ROLE without hoist or position gets nullopt.
// Unknown members such as "extra" are ignored. Ids may come as a JSON integer or as its plain
// decimal text. Ids that cannot be read decode to 0 instead of refusing the request. Examples are
// "c-42", "7 OR 1=1", "07" with its leading zero, -3, 1.5, and a value above the 64-bit range.
TEST(DecodeRequest, ReadsEveryRequestWithIdsAsNumbersOrTheirText) {
  // Each case pairs the exact frame text with the Request it must decode to. The comparison relies
  // on Request's operator==, so every field counts, including optionals and defaults.
  struct Case {
    std::string text;
    Request request;
  };
  // For CREATE_CHANNEL, categoryId "text-channels" and "voice-channels" decode to no category
  // (nullopt). "misc" decodes to CategoryId{0} like any other unreadable id, and 12 stays 12.
  // hoist accepts 1 as true in UPDATE_ROLE. SEND_GUILD_MSG's "encrypted":false adds nothing to the
  // expected value.
  const std::vector<Case> cases = {
      {R"({"type":"LOGIN","username":"alice","password":"pw"})", Login{"alice", "pw"}},
      {R"({"type":"RESUME_SESSION","sessionToken":"T0k"})", ResumeSession{"T0k"}},
      {R"({"type":"END_SESSION","sessionToken":"T0k"})", EndSession{"T0k"}},
      {R"({"type":"REGISTER","username":"a","password":"p","publicKey":"K","encryptedPrivateKey":"E","keyNonce":"N"})",
       Register{"a", "p", "K", "E", "N"}},
      {R"({"type":"REGISTER","username":"a","password":"p"})", Register{"a", "p", "", "", ""}},
      {R"({"type":"GET_ACCOUNT_PARAMS","username":"a"})", GetAccountParams{"a"}},
      {R"({"type":"REGISTER_V2","username":"a","authKey":"A","salt":"S","opsLimit":3,"memLimit":8192,)"
       R"("publicKey":"K","encryptedPrivateKey":"E","keyNonce":"N"})",
       RegisterV2{"a", "A", {"S", 3, 8192}, "K", "E", "N"}},
      {R"({"type":"LOGIN_V2","username":"a","authKey":"A"})", LoginV2{"a", "A"}},
      // Limits out of range decode as sent; the handler refuses them with its own text.
      {R"({"type":"UPGRADE_ACCOUNT","password":"p","authKey":"A","salt":"S","opsLimit":-1,)"
       R"("memLimit":9223372036854775807,"encryptedPrivateKey":"E","keyNonce":"N"})",
       UpgradeAccount{"p", "A", {"S", -1, 9223372036854775807}, "E", "N"}},
      {R"({"type":"FETCH_CONVERSATIONS"})", FetchConversations{}},
      {R"({"type":"FETCH_FRIENDS","extra":[1,2]})", FetchFriends{}},
      {R"({"type":"FETCH_GUILDS"})", FetchGuilds{}},
      {R"({"type":"GET_PUBLIC_KEY","username":"bob"})", GetPublicKey{"bob"}},
      {R"({"type":"FETCH_MSGS","withUser":"bob"})", FetchMessages{"bob", std::nullopt}},
      {R"({"type":"FETCH_MSGS","withUser":"bob","beforeId":202})", FetchMessages{"bob", MessageId{202}}},
      {R"({"type":"SEND_MSG","recipient":"bob","content":"hi"})",
       SendMessage{"bob", "hi", false, {}, {}, {}}},
      {R"({"type":"SEND_MSG","recipient":"bob","content":"Qk9Y","nonce":"N","encrypted":true,)"
       R"("senderPublicKey":"S","recipientPublicKey":"R"})",
       SendMessage{"bob", "Qk9Y", true, "N", "S", "R"}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":7})", FetchChannelMessages{ChannelId{7}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":"7"})", FetchChannelMessages{ChannelId{7}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":7,"beforeId":"301"})",
       FetchChannelMessages{ChannelId{7}, MessageId{301}}},
      // Ids that are not ours find nothing rather than break the request.
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":"c-42"})", FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":"7 OR 1=1"})", FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":"07"})", FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"CREATE_CHANNEL","guildId":"g","name":"c","categoryId":"misc","channelType":"text"})",
       CreateChannel{"g", "c", CategoryId{0}, ChannelType::text}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":-3})", FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":1.5})", FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":18446744073709551615})",
       FetchChannelMessages{ChannelId{0}}},
      {R"({"type":"FETCH_GUILD_MEMBERS","guildId":"AbCd1234xyz"})", FetchGuildMembers{"AbCd1234xyz"}},
      {R"({"type":"SEND_GUILD_MSG","channelId":3,"content":"hello","encrypted":false})",
       SendGuildMessage{ChannelId{3}, "hello"}},
      {R"({"type":"CREATE_GUILD","name":"Home"})", CreateGuild{"Home"}},
      {R"({"type":"JOIN_GUILD","inviteCode":"AbCd1234"})", JoinGuild{"AbCd1234"}},
      {R"({"type":"UPDATE_GUILD","guildId":"g","name":"Home","description":"","systemChannelId":"7"})",
       UpdateGuild{"g", "Home", "", ChannelId{7}}},
      {R"({"type":"UPDATE_GUILD","guildId":"g","name":"Home","description":"d","systemChannelId":null})",
       UpdateGuild{"g", "Home", "d", std::nullopt}},
      {R"({"type":"LEAVE_GUILD","guildId":"g"})", LeaveGuild{"g"}},
      {R"({"type":"CREATE_CHANNEL","guildId":"g","name":"talk","categoryId":"text-channels","channelType":"text"})",
       CreateChannel{"g", "talk", std::nullopt, ChannelType::text}},
      {R"({"type":"CREATE_CHANNEL","guildId":"g","name":"v","categoryId":"voice-channels","channelType":"voice"})",
       CreateChannel{"g", "v", std::nullopt, ChannelType::voice}},
      {R"({"type":"CREATE_CHANNEL","guildId":"g","name":"c","categoryId":12,"channelType":"text"})",
       CreateChannel{"g", "c", CategoryId{12}, ChannelType::text}},
      {R"({"type":"CREATE_CATEGORY","guildId":"g","name":"Games"})", CreateCategory{"g", "Games"}},
      {R"({"type":"DELETE_CATEGORY","guildId":"g","categoryId":"12"})", DeleteCategory{"g", CategoryId{12}}},
      {R"({"type":"CREATE_ROLE","guildId":"g","name":"Mods","color":"#99aab5","hoist":false})",
       CreateRole{"g", "Mods", "#99aab5", false}},
      {R"({"type":"CREATE_ROLE","guildId":"g","name":"Mods","color":"#99aab5"})",
       CreateRole{"g", "Mods", "#99aab5", false}},
      {R"({"type":"UPDATE_ROLE","guildId":"g","roleId":4,"name":"M","color":"#000000","hoist":1,"position":3})",
       UpdateRole{"g", RoleId{4}, "M", "#000000", true, 3}},
      {R"({"type":"UPDATE_ROLE","guildId":"g","roleId":4,"name":"M","color":"#000000","hoist":true})",
       UpdateRole{"g", RoleId{4}, "M", "#000000", true, std::nullopt}},
      {R"({"type":"UPDATE_ROLE","guildId":"g","roleId":4,"name":"M","color":"#000000"})",
       UpdateRole{"g", RoleId{4}, "M", "#000000", std::nullopt, std::nullopt}},
      {R"({"type":"DELETE_ROLE","guildId":"g","roleId":4})", DeleteRole{"g", RoleId{4}}},
      {R"({"type":"ADD_MEMBER_ROLE","guildId":"g","targetUserId":2,"roleId":"4"})",
       AddMemberRole{"g", UserId{2}, RoleId{4}}},
      {R"({"type":"REMOVE_MEMBER_ROLE","guildId":"g","targetUserId":"2","roleId":4})",
       RemoveMemberRole{"g", UserId{2}, RoleId{4}}},
      {R"({"type":"SEND_FRIEND_REQUEST","recipient":"bob"})", SendFriendRequest{"bob"}},
      {R"({"type":"ACCEPT_FRIEND_REQUEST","requestId":9})", AcceptFriendRequest{FriendRequestId{9}}},
      {R"({"type":"REJECT_FRIEND_REQUEST","requestId":"9"})", RejectFriendRequest{FriendRequestId{9}}},
      {R"({"type":"REMOVE_FRIEND","friendUsername":"bob"})", RemoveFriend{"bob"}},
  };
  // Each case prints its frame text on failure, so one run names every case that breaks.
  for (const Case& c : cases) {
    const DecodeResult result = decode_request(c.text);
    // ASSERT stops the test at the first frame that decodes to an error, because std::get<Request>
    // on the next line would throw on it.
    ASSERT_TRUE(std::holds_alternative<Request>(result)) << c.text;
    EXPECT_TRUE(std::get<Request>(result) == c.request) << c.text;
  }
}

// not_json covers empty or truncated text. not_request covers a top level that is not an object,
// or a "type" that is missing or not a string. unknown_type covers a name that is not listed, and
// matching is case-sensitive, so "login" is refused. bad_field covers a required field that is
// missing, null or of the wrong JSON kind. It also covers a limit in exponent form (1e3) or above
// 9223372036854775807, and an enum text or hoist value outside the accepted set.
TEST(DecodeRequest, RefusesWhatIsNotAWellFormedRequest) {
  using Kind = DecodeError::Kind;
  // field stays empty for the kinds that are not about a single field.
  struct Case {
    std::string text;
    Kind kind;
    std::string field;
  };
  // Some of these cases contrast with accepted ones above. systemChannelId may be null but must be
  // present, while beforeId may be absent but not null. UPDATE_GUILD also needs description
  // present even though the empty string is accepted. hoist accepts 0 or 1 but not 2.
  const std::vector<Case> cases = {
      {"", Kind::not_json, ""},
      {"{\"type\":\"LOGIN\"", Kind::not_json, ""},
      {R"([{"type":"LOGIN"}])", Kind::not_request, ""},
      {R"("LOGIN")", Kind::not_request, ""},
      {R"({"username":"a"})", Kind::not_request, ""},
      {R"({"type":7})", Kind::not_request, ""},
      {R"({"type":"login","username":"a","password":"b"})", Kind::unknown_type, ""},
      {R"({"type":"DELETE_GUILD","guildId":"g"})", Kind::unknown_type, ""},
      {R"({"type":"LOGIN","username":"a"})", Kind::bad_field, "password"},
      {R"({"type":"LOGIN","username":5,"password":"b"})", Kind::bad_field, "username"},
      {R"({"type":"RESUME_SESSION"})", Kind::bad_field, "sessionToken"},
      {R"({"type":"RESUME_SESSION","sessionToken":42})", Kind::bad_field, "sessionToken"},
      {R"({"type":"END_SESSION"})", Kind::bad_field, "sessionToken"},
      {R"({"type":"REGISTER","username":"a","password":"b","publicKey":null})", Kind::bad_field, "publicKey"},
      {R"({"type":"GET_ACCOUNT_PARAMS","username":null})", Kind::bad_field, "username"},
      {R"({"type":"REGISTER_V2","username":"a","authKey":"A","salt":"S","opsLimit":3,"memLimit":1e3,)"
       R"("publicKey":"K","encryptedPrivateKey":"E","keyNonce":"N"})",
       Kind::bad_field, "memLimit"},
      {R"({"type":"REGISTER_V2","username":"a","authKey":"A","salt":"S","opsLimit":3,"memLimit":8192})",
       Kind::bad_field, "publicKey"},
      {R"({"type":"LOGIN_V2","username":"a","password":"p"})", Kind::bad_field, "authKey"},
      {R"({"type":"UPGRADE_ACCOUNT","password":"p","authKey":"A","salt":"S","memLimit":8192,)"
       R"("encryptedPrivateKey":"E","keyNonce":"N"})",
       Kind::bad_field, "opsLimit"},
      {R"({"type":"UPGRADE_ACCOUNT","password":"p","authKey":"A","salt":"S","opsLimit":3,)"
       R"("memLimit":9223372036854775808,"encryptedPrivateKey":"E","keyNonce":"N"})",
       Kind::bad_field, "memLimit"},
      {R"({"type":"SEND_MSG","recipient":"b","content":"x","encrypted":"yes"})", Kind::bad_field,
       "encrypted"},
      {R"({"type":"FETCH_CHANNEL_MSGS"})", Kind::bad_field, "channelId"},
      {R"({"type":"FETCH_GUILD_MEMBERS","guildId":12345678})", Kind::bad_field, "guildId"},
      {R"({"type":"CREATE_CHANNEL","guildId":"g","name":"c","categoryId":1,"channelType":"stage"})",
       Kind::bad_field, "channelType"},
      {R"({"type":"CREATE_ROLE","guildId":"g","name":"M","color":"#000000","hoist":2})", Kind::bad_field,
       "hoist"},
      {R"({"type":"UPDATE_ROLE","guildId":"g","roleId":1,"name":"M","color":"#000000","hoist":0,"position":"2"})",
       Kind::bad_field, "position"},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":{"id":7}})", Kind::bad_field, "channelId"},
      {R"({"type":"FETCH_CHANNEL_MSGS","channelId":7,"beforeId":true})", Kind::bad_field, "beforeId"},
      {R"({"type":"FETCH_MSGS","withUser":"bob","beforeId":null})", Kind::bad_field, "beforeId"},
      {R"({"type":"ACCEPT_FRIEND_REQUEST","requestId":true})", Kind::bad_field, "requestId"},
      {R"({"type":"UPDATE_GUILD","guildId":"g","name":"Home","description":"d"})", Kind::bad_field,
       "systemChannelId"},
      {R"({"type":"UPDATE_GUILD","guildId":"g","name":"Home","systemChannelId":1})", Kind::bad_field,
       "description"},
      {R"({"type":"LEAVE_GUILD","guildId":["g"]})", Kind::bad_field, "guildId"},
      {R"({"type":"REJECT_FRIEND_REQUEST","requestId":null})", Kind::bad_field, "requestId"},
  };
  // Both kind and field are checked, so a frame that fails for a different reason than the one
  // listed still breaks the test.
  for (const Case& c : cases) {
    const DecodeResult result = decode_request(c.text);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(result)) << c.text;
    EXPECT_EQ(std::get<DecodeError>(result).kind, c.kind) << c.text;
    EXPECT_EQ(std::get<DecodeError>(result).field, c.field) << c.text;
  }
}

// Requests are counted by type under the names the wire gives them: each name must decode to the
// request it names, whole or with a bad field, and whatever is no request counts as "unknown".
TEST(DecodeRequest, NamesEachRequestsTypeAsTheWireDoes) {
  // A frame with only "type" decodes to the request when that request has no required fields, and
  // to a bad_field error otherwise. request_type must recover the same index in both cases, so it
  // also reads the type out of a bad_field error.
  for (RequestType type = 0; type < unknown_request_type; ++type) {
    const std::string name(request_type_name(type));
    EXPECT_EQ(request_type(decode_request(R"({"type":")" + name + R"("})")), type) << name;
  }
  // Empty text, a non-object, a lowercase name, and the literal "unknown" all count as
  // unknown_request_type, because none of them decodes as a listed type.
  for (const std::string text : {"", "[]", R"({"type":"login"})", R"({"type":"unknown"})"}) {
    EXPECT_EQ(request_type(decode_request(text)), unknown_request_type) << text;
  }
  // The unknown index has a name of its own, so counters keyed by name cover it too.
  EXPECT_EQ(request_type_name(unknown_request_type), "unknown");
}

}  // namespace
}  // namespace velto::relay
