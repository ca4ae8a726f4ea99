/*
 * Holds the user-facing texts that go in the "message" member of an error frame. They are inline
 * constexpr string_views, so every translation unit shares one definition and nothing is allocated
 * until relay_message::error copies a text into its JSON frame. Changing a text changes what every
 * client receives for that case.
 */
#pragma once
#include <string_view>

namespace velto::relay::error_text {

// The fixed "message" texts of the relay's "ERROR" frames.
inline constexpr std::string_view unknown_request = "Unknown request";
// Unlike unknown_request, this text does not set apart a type the relay lacks from one whose
// members are malformed; request.hpp's structs take fields unvalidated beyond their JSON kind.
inline constexpr std::string_view invalid_request = "Invalid request";
inline constexpr std::string_view not_signed_in = "Not signed in";
// The text names both fields together, so a client seeing it cannot tell whether the username or
// the password was wrong.
inline constexpr std::string_view wrong_credentials = "Invalid username or password";
// Texts ending "try again later" mark limits that lift with time, as opposed to input the client
// must change before retrying.
inline constexpr std::string_view too_many_failed_logins = "Too many failed sign-ins; try again later";
inline constexpr std::string_view busy = "Server busy; try again later";
inline constexpr std::string_view too_many_registrations_from_address =
    "Too many new accounts from this address; try again later";
inline constexpr std::string_view too_many_registrations = "Too many new accounts; try again later";
// Pairs with the token a ResumeSession or EndSession request carries; the client has to sign in
// again to get a new one.
inline constexpr std::string_view session_expired = "Session expired; sign in again";
inline constexpr std::string_view invalid_username = "Invalid username";
inline constexpr std::string_view invalid_password = "Invalid password";
inline constexpr std::string_view invalid_keys = "Invalid key data";
inline constexpr std::string_view username_taken = "Username already taken";
// Answers an UpgradeAccount request from an account that is already on version 2.
inline constexpr std::string_view account_already_upgraded = "Account already upgraded";
inline constexpr std::string_view user_not_found = "User not found";
inline constexpr std::string_view cannot_befriend_self = "You cannot add yourself as a friend";
inline constexpr std::string_view already_friends = "Already friends";
inline constexpr std::string_view request_already_sent = "Friend request already sent";
inline constexpr std::string_view request_not_found = "Friend request not found";
inline constexpr std::string_view not_friends = "Not friends";
inline constexpr std::string_view guild_not_found = "Guild not found";
inline constexpr std::string_view channel_not_found = "Channel not found";
inline constexpr std::string_view category_not_found = "Category not found";
inline constexpr std::string_view role_not_found = "Role not found";
inline constexpr std::string_view member_not_found = "Member not found";
inline constexpr std::string_view permission_denied = "Permission denied";
// Covers an invite code in JoinGuild that finds no guild.
inline constexpr std::string_view invalid_invite = "Invalid invite code";
inline constexpr std::string_view already_member = "Already a member of this guild";
inline constexpr std::string_view invalid_name = "Invalid name";
inline constexpr std::string_view invalid_color = "Invalid color";
inline constexpr std::string_view invalid_description = "Invalid description";
// In these texts "server" is the client-facing word for a guild, as the channel, category, role
// and member limits below show.
inline constexpr std::string_view owner_cannot_leave = "The owner cannot leave their own server";
inline constexpr std::string_view role_already_held = "Member already has this role";
inline constexpr std::string_view role_not_held = "Member does not have this role";
// The per-guild limits come first, then the per-user ones on joining and creating guilds.
inline constexpr std::string_view too_many_channels = "This server has too many channels";
inline constexpr std::string_view too_many_categories = "This server has too many categories";
inline constexpr std::string_view too_many_roles = "This server has too many roles";
inline constexpr std::string_view too_many_members = "This server has too many members";
inline constexpr std::string_view too_many_guilds_joined = "You are in too many servers; leave one first";
inline constexpr std::string_view too_many_guilds_created = "You have created too many servers";
// storage_quota_reached gives no wait time, while message_quota_reached says the limit passes with
// time.
inline constexpr std::string_view storage_quota_reached = "Storage quota reached";
inline constexpr std::string_view message_quota_reached = "Message quota reached; try again later";
// The generic text; unlike the others, it does not tell the client what to change.
inline constexpr std::string_view internal_error = "Internal error";

}  // namespace velto::relay::error_text
