/*
 * Handles friendships and friend requests. A request, an accept or a mutual ask goes through
 * befriend, which drops the pending request, stores the friendship and tells both users. Refusals
 * go back to the caller as error replies. Presence changes are fanned out to every friend by
 * announce_presence.
 */
#include "handlers/friends_handler.hpp"

#include "wire/error_texts.hpp"
#include "wire/relay_messages.hpp"

namespace velto::relay {
namespace {

// Every refusal is an error reply to the caller's own connection.
Envelope refusal(std::string_view text) { return reply(relay_message::error(text)); }

// The pending request is deleted before the friendship is added, so the pair is never left with
// both. Both users get friend_added, and it reaches the caller's other connections too.
Outbox befriend(const HandlerContext& context, FriendRequestId request, UserId requester) {
  context.store.delete_friend_request(request);
  context.store.add_friendship(requester, context.caller.id);
  return {to_users({requester, context.caller.id}, relay_message::friend_added())};
}

}  // namespace

Outbox handle(const HandlerContext& context, const FetchFriends& /*request*/) {
  const UserId user = context.caller.id;
  // Presence is read from the view at the moment of reply, to mark which friends are online.
  return {reply(relay_message::friends_list(context.store.friends_of(user),
                                            context.store.outgoing_friend_requests(user),
                                            context.store.incoming_friend_requests(user), context.presence))};
}

// Asking someone who has already asked you makes you friends at once.
Outbox handle(const HandlerContext& context, const SendFriendRequest& request) {
  const auto recipient = context.store.user_by_name(request.recipient);
  if (!recipient) return {refusal(error_text::user_not_found)};
  const UserId caller = context.caller.id;
  // The checks run in this order: self, then existing friendship, then a reverse request, then a
  // new request. So asking a friend is refused even if a stale request exists.
  if (recipient->id == caller) return {refusal(error_text::cannot_befriend_self)};
  if (context.store.are_friends(caller, recipient->id)) return {refusal(error_text::already_friends)};
  // If the other user already asked the caller, their request is used up and no new one is stored.
  if (const auto theirs = context.store.friend_request_between(recipient->id, caller)) {
    return befriend(context, *theirs, recipient->id);
  }
  const auto id = context.store.add_friend_request(caller, recipient->id);
  // add_friend_request gives no id when a request from the caller to this user already exists.
  if (!id) return {refusal(error_text::request_already_sent)};
  const FriendRequestRecord record{
      *id, {caller, context.caller.username}, {recipient->id, recipient->username}};
  // Only the recipient is notified; the sender gets no reply on success.
  return {to_users({recipient->id}, relay_message::friend_request_received(record))};
}

Outbox handle(const HandlerContext& context, const AcceptFriendRequest& request) {
  const auto record = context.store.friend_request(request.request_id);
  // A missing request and one addressed to someone else get the same refusal, so the sender cannot
  // accept their own request.
  if (!record || record->recipient.id != context.caller.id) return {refusal(error_text::request_not_found)};
  return befriend(context, record->id, record->sender.id);
}

// Ignoring a request has no event of its own; a fresh list takes it off the user's screens.
Outbox handle(const HandlerContext& context, const RejectFriendRequest& request) {
  const auto record = context.store.friend_request(request.request_id);
  if (!record || record->recipient.id != context.caller.id) return {refusal(error_text::request_not_found)};
  context.store.delete_friend_request(record->id);
  // The FetchFriends reply is reused for its content, then readdressed from this one reply to all
  // of the caller's connections.
  Outbox out = handle(context, FetchFriends{});
  out.front().to = ToUsers{{context.caller.id}, std::nullopt};
  return out;
}

Outbox handle(const HandlerContext& context, const RemoveFriend& request) {
  const auto other = context.store.user_by_name(request.friend_username);
  // An unknown name and a user who is not a friend get the same refusal.
  if (!other || !context.store.remove_friendship(context.caller.id, other->id)) {
    return {refusal(error_text::not_friends)};
  }
  // Both former friends get friend_removed on all of their connections.
  return {to_users({context.caller.id, other->id}, relay_message::friend_removed())};
}

Outbox announce_presence(Store& store, const UserRef& user, bool online) {
  std::vector<UserId> friends;
  for (const UserRef& friend_user : store.friends_of(user.id)) friends.push_back(friend_user.id);
  // A user with no friends produces an empty Outbox instead of an envelope with no addressees.
  if (friends.empty()) return {};
  return {to_users(std::move(friends), online ? relay_message::friend_online(user.username)
                                              : relay_message::friend_offline(user.username))};
}

}  // namespace velto::relay
