/*
 * Declares the guild handlers. Each one takes the caller's context and one parsed request, and
 * returns an Outbox of envelopes to deliver. There is one overload per request: creating, joining,
 * listing guilds, listing members, fetching channel history and posting.
 */
#pragma once
#include "handler_context.hpp"
#include "outbox.hpp"
#include "request.hpp"

namespace velto::relay {

// Belonging to guilds and talking in them.
Outbox handle(const HandlerContext& context, const CreateGuild& request);
Outbox handle(const HandlerContext& context, const JoinGuild& request);
Outbox handle(const HandlerContext& context, const FetchGuilds& request);
Outbox handle(const HandlerContext& context, const FetchGuildMembers& request);
Outbox handle(const HandlerContext& context, const FetchChannelMessages& request);
Outbox handle(const HandlerContext& context, const SendGuildMessage& request);

}  // namespace velto::relay
