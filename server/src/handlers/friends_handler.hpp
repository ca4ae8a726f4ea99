#pragma once
#include "handlers/handler_context.hpp"
#include "handlers/outbox.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// Friend lists and requests. Changes reach both users' connections; the lists themselves are
// fetched again by the clients.
Outbox handle(const HandlerContext& context, const FetchFriends& request);
Outbox handle(const HandlerContext& context, const SendFriendRequest& request);
Outbox handle(const HandlerContext& context, const AcceptFriendRequest& request);
Outbox handle(const HandlerContext& context, const RejectFriendRequest& request);
Outbox handle(const HandlerContext& context, const RemoveFriend& request);

// "FRIEND_ONLINE" or "FRIEND_OFFLINE" for the user's friends, when the user's first connection
// signs in or their last one closes.
Outbox announce_presence(Store& store, const UserRef& user, bool online);

}  // namespace velto::relay
