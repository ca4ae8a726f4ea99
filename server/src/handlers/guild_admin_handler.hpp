#pragma once
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Changes to a guild's settings, channels, categories, roles and members' roles. Each change, once
// made, is announced to every online member.
Outbox handle(const HandlerContext& context, const UpdateGuild& request);
Outbox handle(const HandlerContext& context, const CreateChannel& request);
Outbox handle(const HandlerContext& context, const CreateCategory& request);
Outbox handle(const HandlerContext& context, const DeleteCategory& request);
Outbox handle(const HandlerContext& context, const CreateRole& request);
Outbox handle(const HandlerContext& context, const UpdateRole& request);
Outbox handle(const HandlerContext& context, const DeleteRole& request);
Outbox handle(const HandlerContext& context, const AddMemberRole& request);
Outbox handle(const HandlerContext& context, const RemoveMemberRole& request);

}  // namespace velto::relay
