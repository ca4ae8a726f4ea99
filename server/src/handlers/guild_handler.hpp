#pragma once
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Belonging to guilds and talking in them.
Outbox handle(const HandlerContext& context, const CreateGuild& request);
// The joiner gets the guild; every connection of the other members hears who joined.
Outbox handle(const HandlerContext& context, const JoinGuild& request);
// Every connection of the one who left hears it, and so does every connection of those who stay.
Outbox handle(const HandlerContext& context, const LeaveGuild& request);
Outbox handle(const HandlerContext& context, const FetchGuilds& request);
Outbox handle(const HandlerContext& context, const FetchGuildMembers& request);
Outbox handle(const HandlerContext& context, const FetchChannelMessages& request);
Outbox handle(const HandlerContext& context, const SendGuildMessage& request);

}  // namespace velto::relay
