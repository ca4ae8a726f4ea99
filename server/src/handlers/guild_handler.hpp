#pragma once
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Belonging to guilds and talking in them.
Outbox handle(const HandlerContext& context, const CreateGuild& request);
Outbox handle(const HandlerContext& context, const JoinGuild& request);
Outbox handle(const HandlerContext& context, const FetchGuilds& request);
Outbox handle(const HandlerContext& context, const FetchGuildMembers& request);
Outbox handle(const HandlerContext& context, const FetchChannelMessages& request);
Outbox handle(const HandlerContext& context, const SendGuildMessage& request);

}  // namespace velto::relay
