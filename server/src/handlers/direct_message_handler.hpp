#pragma once
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Direct messages: stored as sent (sealed or not), then pushed to every connection of the recipient.
Outbox handle(const HandlerContext& context, const SendMessage& request);
Outbox handle(const HandlerContext& context, const FetchMessages& request);
Outbox handle(const HandlerContext& context, const FetchConversations& request);
Outbox handle(const HandlerContext& context, const GetPublicKey& request);

}  // namespace velto::relay
