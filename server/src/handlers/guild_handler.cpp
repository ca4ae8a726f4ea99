/*
 * Creating, joining, leaving and reading guilds, and posting in their channels. Membership changes
 * return envelopes marked with changing_membership so the sender can update who belongs where.
 * Reads reply only to the calling connection. A posted message fans out to every member except the
 * sending connection. Channel access goes through visible_guild_of, which hides channels in guilds
 * the caller is not in.
 */
#include "handlers/guild_handler.hpp"

#include "domain/guild_id.hpp"
#include "handlers/guild_access.hpp"
#include "handlers/history_budget.hpp"
#include "handlers/input_rules.hpp"
#include "handlers/message_quota.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

// Each new guild is created with one channel of this name.
constexpr std::string_view first_channel_name = "general";
// Random 8-character codes from 62 symbols practically never collide; a few tries cover the rest.
constexpr int guild_id_attempts = 8;

Envelope refusal(std::string_view text) { return reply(relay_message::error(text)); }

// The guild a channel belongs to, if the user is a member of it.
std::optional<GuildId> visible_guild_of(const HandlerContext& context, ChannelId channel) {
  auto guild = context.store.guild_of_channel(channel);
  if (!guild || !context.store.rank_of(*guild, context.caller.id)) return std::nullopt;
  return guild;
}

}  // namespace

// The name is not trimmed here. The caller's owned count and joined count are each checked against
// their own limit before any id is drawn.
Outbox handle(const HandlerContext& context, const CreateGuild& request) {
  if (!valid_name(request.name)) return {refusal(error_text::invalid_name)};
  const Memberships memberships = context.store.memberships(context.caller.id);
  if (memberships.owned >= context.limits.max_guilds_created_per_user) {
    return {refusal(error_text::too_many_guilds_created)};
  }
  if (memberships.joined >= context.limits.max_guilds_joined_per_user) {
    return {refusal(error_text::too_many_guilds_joined)};
  }
  // create_guild returning false sends the loop to a fresh random id. After eight failed attempts
  // the caller gets internal_error and nothing is created.
  for (int attempt = 0; attempt < guild_id_attempts; ++attempt) {
    const GuildId id = random_guild_id();
    if (context.store.create_guild(id, request.name, context.caller.id, first_channel_name)) {
      // The reply carries the guild as the store now holds it and is marked as a membership change
      // for the new guild.
      return {changing_membership(reply(relay_message::guild_created(*context.store.guild(id))), id)};
    }
  }
  return {refusal(error_text::internal_error)};
}

// The checks run as invite, already a member, the caller's joined limit, then the guild's member
// limit. The joiner is always added with the member rank and no roles.
Outbox handle(const HandlerContext& context, const JoinGuild& request) {
  const auto guild = context.store.guild_by_invite_code(request.invite_code);
  if (!guild) return {refusal(error_text::invalid_invite)};
  if (context.store.rank_of(*guild, context.caller.id)) return {refusal(error_text::already_member)};
  if (context.store.memberships(context.caller.id).joined >= context.limits.max_guilds_joined_per_user) {
    return {refusal(error_text::too_many_guilds_joined)};
  }
  if (context.store.guild_size(*guild).members >= context.limits.max_members_per_guild) {
    return {refusal(error_text::too_many_members)};
  }
  context.store.add_member(*guild, context.caller.id, Rank::member);
  std::vector<UserId> others = context.store.member_ids(*guild);
  // The caller is removed from the recipient list so member_joined reaches only the other members.
  // The joiner learns of the guild through the reply instead.
  std::erase(others, context.caller.id);
  const MemberRecord joiner{
      .user = {context.caller.id, context.caller.username}, .rank = Rank::member, .roles = {}};
  return {
      changing_membership(reply(relay_message::guild_created(*context.store.guild(*guild))), *guild),
      to_guild(*guild, std::move(others), relay_message::member_joined(*guild, joiner, context.presence))};
}

// The owner cannot leave, so a guild always keeps its owner. The member list is read after
// removal, so the leaver is not sent member_left. The leaver instead gets guild_left on every
// connection through to_users.
Outbox handle(const HandlerContext& context, const LeaveGuild& request) {
  const auto rank = context.store.rank_of(request.guild_id, context.caller.id);
  if (!rank) return {refusal(error_text::guild_not_found)};
  if (*rank == Rank::owner) return {refusal(error_text::owner_cannot_leave)};
  context.store.remove_member(request.guild_id, context.caller.id);
  return {changing_membership(to_users({context.caller.id}, relay_message::guild_left(request.guild_id)),
                              request.guild_id),
          to_guild(request.guild_id, context.store.member_ids(request.guild_id),
                   relay_message::member_left(request.guild_id, context.caller.id))};
}

// Lists every guild the store gives for the caller, with no further checks.
Outbox handle(const HandlerContext& context, const FetchGuilds& /*request*/) {
  return {reply(relay_message::guilds_list(context.store.guilds_of(context.caller.id)))};
}

// Reading the member list needs only the take_part action, which any rank has. The members come
// with their presence from the context's presence view.
Outbox handle(const HandlerContext& context, const FetchGuildMembers& request) {
  if (const auto refused =
          refusal_for(context.store, request.guild_id, context.caller.id, GuildAction::take_part)) {
    return {refusal(*refused)};
  }
  return {reply(relay_message::guild_members(context.store.members(request.guild_id), context.presence))};
}

// The store is asked for one row more than a page, for example 51 when history_messages is 50.
// history_page then trims the rows to the count and byte limits and sets has_older. Echoing
// `before` lets the client match the page to its request.
Outbox handle(const HandlerContext& context, const FetchChannelMessages& request) {
  if (!visible_guild_of(context, request.channel_id)) return {refusal(error_text::channel_not_found)};
  const auto page = history_page(
      context.store.channel_messages(request.channel_id, rows_for_a_page(context.limits), request.before),
      context.limits);
  return {reply(
      relay_message::channel_history(request.channel_id, page.messages, page.has_older, request.before))};
}

// Every connection of every member hears it, the sender's other connections included; the sending
// connection shows its own copy already.
Outbox handle(const HandlerContext& context, const SendGuildMessage& request) {
  const auto guild = visible_guild_of(context, request.channel_id);
  if (!guild) return {refusal(error_text::channel_not_found)};
  // The quota check counts this message in the caller's window, so it comes after the visibility
  // check and directly before storing.
  if (const auto refused = message_quota_refusal(context)) return {refusal(*refused)};
  // The message carries the id the store assigned, the caller's username and the request's time,
  // and this record is what members receive.
  const GuildMessageRecord message{.id = context.store.add_guild_message(
                                       request.channel_id, context.caller.id, request.content, context.now),
                                   .sender = context.caller.username,
                                   .content = request.content,
                                   .timestamp = context.now};
  return {to_guild(*guild, context.store.member_ids(*guild),
                   relay_message::new_guild_message(request.channel_id, message), context.caller.connection)};
}

}  // namespace velto::relay
