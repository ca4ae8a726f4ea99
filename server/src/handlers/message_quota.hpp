#pragma once
#include <optional>
#include <string_view>

#include "handlers/handler_context.hpp"

namespace velto::relay {

// Why the caller may not store another message now, if so; otherwise the message is counted in
// the caller's window, so call it only right before storing.
std::optional<std::string_view> message_quota_refusal(const HandlerContext& context);

}  // namespace velto::relay
