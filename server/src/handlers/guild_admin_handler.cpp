/*
 * Guild administration requests. Each handler checks the caller's permission first, then validates
 * the input, then checks caps and existence, and only then changes the store. Each successful
 * change goes to every member listed by the store after the change, tagged with the guild. A
 * refusal goes back only to the requesting connection. Because permission is checked before
 * anything else, a caller without rights never learns whether a channel, role or cap exists.
 */
#include "handlers/guild_admin_handler.hpp"

#include <algorithm>

#include "handlers/guild_access.hpp"
#include "handlers/input_rules.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

Envelope refusal(std::string_view text) { return reply(relay_message::error(text)); }

// The member list is read after the store change, so it already reflects that change. The guild
// tag lets the envelope be fanned out per guild.
Outbox to_members(const HandlerContext& context, const GuildId& guild, std::string text) {
  return {to_guild(guild, context.store.member_ids(guild), std::move(text))};
}

// Binds the caller's own id, so every check in this file is about the requester.
std::optional<std::string_view> refusal_for(const HandlerContext& context, const GuildId& guild,
                                            GuildAction action) {
  return refusal_for(context.store, guild, context.caller.id, action);
}

// The name is checked before the colour, so a request with both wrong is refused with
// invalid_name.
std::optional<std::string_view> role_refusal(std::string_view name, std::string_view color) {
  if (!valid_name(name)) return error_text::invalid_name;
  if (!valid_color(color)) return error_text::invalid_color;
  return std::nullopt;
}

// The order is: the caller may assign roles, the role exists, the target has a rank in the guild,
// then the store change. The store's add or remove returns false when there is nothing to change,
// which gives role_already_held when giving and role_not_held when taking. Only a real change is
// broadcast, and the caller hears it along with the other members.
Outbox change_member_role(const HandlerContext& context, const GuildId& guild, UserId member, RoleId role,
                          bool give) {
  if (const auto refused = refusal_for(context, guild, GuildAction::assign_roles)) return {refusal(*refused)};
  if (!context.store.has_role(guild, role)) return {refusal(error_text::role_not_found)};
  if (!context.store.rank_of(guild, member)) return {refusal(error_text::member_not_found)};
  if (give ? !context.store.add_member_role(guild, member, role)
           : !context.store.remove_member_role(guild, member, role)) {
    return {refusal(give ? error_text::role_already_held : error_text::role_not_held)};
  }
  return to_members(context, guild,
                    give ? relay_message::member_role_added(guild, member, role)
                         : relay_message::member_role_removed(guild, member, role));
}

// What a guild at one of its caps refuses, checked after the permission so an outsider learns
// nothing of the guild.
std::optional<std::string_view> cap_refusal(std::size_t count, std::size_t cap, std::string_view text) {
  // A cap counts existing items, so with a cap of 50 and 49 channels one more is allowed, and at
  // 50 the request is refused.
  if (count >= cap) return text;
  return std::nullopt;
}

// The system channel must be one of the guild's text channels.
bool text_channel_of(const GuildRecord& guild, ChannelId channel) {
  // Both the id and the text type must match, so an id naming a channel of another type is refused
  // like an unknown one.
  return std::ranges::any_of(guild.channels, [channel](const ChannelRecord& candidate) {
    return candidate.id == channel && candidate.type == ChannelType::text;
  });
}

}  // namespace

// The name is trimmed before it is validated and stored, so " Lounge " becomes "Lounge", while an
// all-blank name trims to empty and fails valid_name. The description is stored as sent. Leaving
// the system channel unset skips the channel check.
Outbox handle(const HandlerContext& context, const UpdateGuild& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  GuildSettings settings{std::string(trimmed(request.name)), request.description, request.system_channel};
  if (!valid_name(settings.name)) return {refusal(error_text::invalid_name)};
  if (!valid_description(settings.description)) return {refusal(error_text::invalid_description)};
  if (settings.system_channel) {
    const auto guild = context.store.guild(request.guild_id);
    // A guild record the store cannot load is refused the same way as a system channel that is not
    // one of its text channels.
    if (!guild || !text_channel_of(*guild, *settings.system_channel))
      return {refusal(error_text::channel_not_found)};
  }
  context.store.update_guild(request.guild_id, settings);
  return to_members(context, request.guild_id, relay_message::guild_updated(request.guild_id, settings));
}

// The checks run as permission, name, channel cap, then the optional category. The record that
// add_channel returns, with the id the store assigned, is what members receive.
Outbox handle(const HandlerContext& context, const CreateChannel& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  if (!valid_name(request.name)) return {refusal(error_text::invalid_name)};
  if (const auto refused =
          cap_refusal(context.store.guild_size(request.guild_id).channels,
                      context.limits.max_channels_per_guild, error_text::too_many_channels)) {
    return {refusal(*refused)};
  }
  // The category is checked only when one is given; without one the channel is created with no
  // category.
  if (request.category && !context.store.has_category(request.guild_id, *request.category)) {
    return {refusal(error_text::category_not_found)};
  }
  const ChannelRecord channel =
      context.store.add_channel(request.guild_id, request.name, request.type, request.category);
  return to_members(context, request.guild_id, relay_message::channel_created(request.guild_id, channel));
}

Outbox handle(const HandlerContext& context, const CreateCategory& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  if (!valid_name(request.name)) return {refusal(error_text::invalid_name)};
  if (const auto refused =
          cap_refusal(context.store.guild_size(request.guild_id).categories,
                      context.limits.max_categories_per_guild, error_text::too_many_categories)) {
    return {refusal(*refused)};
  }
  // The store assigns the category's id, and the returned record is broadcast as it is.
  const CategoryRecord category = context.store.add_category(request.guild_id, request.name);
  return to_members(context, request.guild_id, relay_message::category_created(request.guild_id, category));
}

Outbox handle(const HandlerContext& context, const DeleteCategory& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  // A false result from delete_category, meaning nothing matched, is the only way this request
  // fails after the permission check.
  if (!context.store.delete_category(request.guild_id, request.category_id)) {
    return {refusal(error_text::category_not_found)};
  }
  return to_members(context, request.guild_id,
                    relay_message::category_deleted(request.guild_id, request.category_id));
}

// Name and colour are validated before the role cap is counted, so bad input is reported even when
// the guild is full.
Outbox handle(const HandlerContext& context, const CreateRole& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  if (const auto refused = role_refusal(request.name, request.color)) return {refusal(*refused)};
  if (const auto refused = cap_refusal(context.store.guild_size(request.guild_id).roles,
                                       context.limits.max_roles_per_guild, error_text::too_many_roles)) {
    return {refusal(*refused)};
  }
  const RoleRecord role =
      context.store.add_role(request.guild_id, request.name, request.color, request.hoist);
  return to_members(context, request.guild_id, relay_message::role_created(request.guild_id, role));
}

// Updating a role is not subject to the cap. update_role returns the changed record, or nothing
// when the role does not exist, and the broadcast carries the store's record rather than the
// request.
Outbox handle(const HandlerContext& context, const UpdateRole& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  if (const auto refused = role_refusal(request.name, request.color)) return {refusal(*refused)};
  const auto role = context.store.update_role(request.guild_id, request.role_id,
                                              {request.name, request.color, request.hoist, request.position});
  if (!role) return {refusal(error_text::role_not_found)};
  return to_members(context, request.guild_id, relay_message::role_updated(request.guild_id, *role));
}

Outbox handle(const HandlerContext& context, const DeleteRole& request) {
  if (const auto refused = refusal_for(context, request.guild_id, GuildAction::manage))
    return {refusal(*refused)};
  // A false result means no such role in this guild.
  if (!context.store.delete_role(request.guild_id, request.role_id))
    return {refusal(error_text::role_not_found)};
  return to_members(context, request.guild_id,
                    relay_message::role_deleted(request.guild_id, request.role_id));
}

// Giving and taking roles share change_member_role, which differs only in the store call and the
// error and message it picks.
Outbox handle(const HandlerContext& context, const AddMemberRole& request) {
  return change_member_role(context, request.guild_id, request.target_user_id, request.role_id,
                            /*give=*/true);
}

Outbox handle(const HandlerContext& context, const RemoveMemberRole& request) {
  return change_member_role(context, request.guild_id, request.target_user_id, request.role_id,
                            /*give=*/false);
}

}  // namespace velto::relay
