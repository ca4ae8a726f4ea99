/*
 * Maps a decoded frame to a small counting index, and that index to its wire name. request_type
 * takes the variant index of a decoded Request, or the index kept by a bad_field error, and gives
 * unknown_request_type for anything else. request_type_name looks the index up in names, which
 * ends with "unknown".
 */
#include "wire/request_type.hpp"

#include <array>

namespace velto::relay {
namespace {

// In the order of Request's alternatives.
constexpr std::array<std::string_view, request_type_count> names = {
    "LOGIN",
    "RESUME_SESSION",
    "END_SESSION",
    "REGISTER",
    "GET_ACCOUNT_PARAMS",
    "REGISTER_V2",
    "LOGIN_V2",
    "UPGRADE_ACCOUNT",
    "FETCH_CONVERSATIONS",
    "FETCH_FRIENDS",
    "FETCH_GUILDS",
    "GET_PUBLIC_KEY",
    "FETCH_MSGS",
    "SEND_MSG",
    "FETCH_CHANNEL_MSGS",
    "FETCH_GUILD_MEMBERS",
    "SEND_GUILD_MSG",
    "CREATE_GUILD",
    "JOIN_GUILD",
    "UPDATE_GUILD",
    "LEAVE_GUILD",
    "CREATE_CHANNEL",
    "CREATE_CATEGORY",
    "DELETE_CATEGORY",
    "CREATE_ROLE",
    "UPDATE_ROLE",
    "DELETE_ROLE",
    "ADD_MEMBER_ROLE",
    "REMOVE_MEMBER_ROLE",
    "SEND_FRIEND_REQUEST",
    "ACCEPT_FRIEND_REQUEST",
    "REJECT_FRIEND_REQUEST",
    "REMOVE_FRIEND",
    "unknown",
};

}  // namespace

RequestType request_type(const DecodeResult& frame) {
  if (const auto* request = std::get_if<Request>(&frame)) return request->index();
  // Errors other than bad_field leave request empty and count as unknown.
  return std::get<DecodeError>(frame).request.value_or(unknown_request_type);
}

std::string_view request_type_name(RequestType type) {
  // unknown_request_type and any index beyond it land on the last entry, "unknown"; index 0 gives
  // "LOGIN".
  return type < names.size() ? names.at(type) : names.back();
}

}  // namespace velto::relay
