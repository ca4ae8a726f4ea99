/*
 * Handles direct messages and public-key lookups. Sending resolves the recipient by name,
 * validates the optional key fields and asks the message quota. It then stores the message and
 * pushes the stored copy, under its new id, to the recipient only. History, conversation lists and
 * key lookups reply to the caller alone, and an unknown name gets an empty answer rather than an
 * error.
 */
#include "handlers/direct_message_handler.hpp"

#include "handlers/history_budget.hpp"
#include "handlers/input_rules.hpp"
#include "handlers/message_quota.hpp"
#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

// An absent field passes; one that is present must be a valid key field.
bool valid_optional_key(const std::optional<std::string>& value) { return !value || valid_key_field(*value); }

}  // namespace

Outbox handle(const HandlerContext& context, const SendMessage& request) {
  const auto recipient = context.store.user_by_name(request.recipient);
  // The recipient is checked before the key fields and the quota, so an unknown name is refused
  // without using up any quota.
  if (!recipient) return {reply(relay_message::error(error_text::user_not_found))};
  if (!valid_optional_key(request.nonce) || !valid_optional_key(request.sender_public_key) ||
      !valid_optional_key(request.recipient_public_key)) {
    return {reply(relay_message::error(error_text::invalid_keys))};
  }
  if (const auto refused = message_quota_refusal(context)) return {reply(relay_message::error(*refused))};
  NewDirectMessage message{.sender = context.caller.id,
                           .recipient = recipient->id,
                           .content = request.content,
                           .timestamp = context.now,
                           .encrypted = request.encrypted,
                           .nonce = request.nonce,
                           .sender_public_key = request.sender_public_key,
                           .recipient_public_key = request.recipient_public_key};
  // Only the store assigns the id, so the record that is sent out is built afterwards, taking the
  // fields of the message that has just been stored.
  const MessageId id = context.store.add_direct_message(message);
  const DirectMessageRecord stored{.id = id,
                                   .sender = context.caller.username,
                                   .recipient = recipient->username,
                                   .content = std::move(message.content),
                                   .timestamp = message.timestamp,
                                   .encrypted = message.encrypted,
                                   .nonce = std::move(message.nonce),
                                   .sender_public_key = std::move(message.sender_public_key),
                                   .recipient_public_key = std::move(message.recipient_public_key)};
  // Only the recipient's connections receive the message; the sender gets no echo and no
  // acknowledgement.
  return {to_users({recipient->id}, relay_message::new_direct_message(stored))};
}

// An unknown user has no messages: the reply is an empty history, as an unknown user's key is empty.
Outbox handle(const HandlerContext& context, const FetchMessages& request) {
  const auto other = context.store.user_by_name(request.with_user);
  HistoryPage<DirectMessageRecord> page;
  // For an unknown user the page stays default-constructed, so the reply is an empty history for
  // that name.
  if (other) {
    // The store is asked for rows_for_a_page rows older than request.before. history_page turns
    // them into the page and its has_older flag.
    page = history_page(context.store.direct_messages(context.caller.id, other->id,
                                                      rows_for_a_page(context.limits), request.before),
                        context.limits);
  }
  return {reply(relay_message::history(request.with_user, page.messages, page.has_older, request.before))};
}

Outbox handle(const HandlerContext& context, const FetchConversations& /*request*/) {
  // The list is read fresh from the store on each request.
  return {reply(relay_message::all_conversations(context.store.conversation_partners(context.caller.id)))};
}

Outbox handle(const HandlerContext& context, const GetPublicKey& request) {
  const auto user = context.store.user_by_name(request.username);
  // An unknown name is answered with an empty key in the same reply shape, not with an error.
  return {reply(relay_message::public_key(request.username, user ? user->public_key : ""))};
}

}  // namespace velto::relay
