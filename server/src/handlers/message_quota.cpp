#include "handlers/message_quota.hpp"

#include "wire/error_texts.hpp"

namespace velto::relay {

// The stored total is checked before the message, so it can pass the quota by one message at most.
std::optional<std::string_view> message_quota_refusal(const HandlerContext& context) {
  if (context.store.stored_bytes(context.caller.id) >= context.limits.max_stored_bytes_per_user) {
    return error_text::storage_quota_reached;
  }
  if (!context.store.count_message(context.caller.id, context.now, context.limits.message_window.count(),
                                   context.limits.messages_per_window)) {
    return error_text::message_quota_reached;
  }
  return std::nullopt;
}

}  // namespace velto::relay
