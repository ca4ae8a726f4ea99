/*
 * Keeps two maps in step. connections_ owns each open connection with its address, user and
 * session. by_user_ lists the routes of each signed-in user. A key stays in by_user_ only while
 * its route list is nonempty, which is what is_online, users and signed_in_users rely on. deliver
 * reads by_user_ to fan a frame out, building it once.
 */
#include "core/hub.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {

void Hub::add(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  connections_.insert_or_assign(id, Entry{std::move(connection), std::move(address), std::nullopt});
}

std::optional<UserRef> Hub::remove(ConnectionId id) {
  const auto entry = connections_.find(id);
  if (entry == connections_.end()) return std::nullopt;
  std::optional<UserRef> offline;
  // The route is removed before the entry is erased, because routes point at the connection that
  // the entry owns.
  if (entry->second.user) offline = sign_out(id, *entry->second.user);
  connections_.erase(entry);
  return offline;
}

Hub::SignIn Hub::sign_in(ConnectionId id, const UserRef& user, const SessionHash& session) {
  const auto entry = connections_.find(id);
  // An unknown id gives a SignIn with neither flag set.
  if (entry == connections_.end()) return {};
  entry->second.connection->signed_in();
  entry->second.session = session;
  SignIn result;
  if (entry->second.user) {
    // Signing in again as the same user only refreshes the session; no second route is added and
    // came_online stays false.
    if (entry->second.user->id == user.id) return result;
    // Switching users moves the route, which may leave the earlier user offline.
    result.went_offline = sign_out(id, *entry->second.user);
  }
  entry->second.user = user;
  auto& routes = by_user_[user.id];
  // True only when the list was empty, including one just created by operator[].
  result.came_online = routes.empty();
  routes.push_back({id, entry->second.connection.get()});
  return result;
}

std::optional<UserRef> Hub::sign_out(ConnectionId id, const UserRef& user) {
  const auto routes = by_user_.find(user.id);
  if (routes == by_user_.end()) return std::nullopt;
  std::erase_if(routes->second, [id](const Route& route) { return route.id == id; });
  if (!routes->second.empty()) return std::nullopt;
  // Dropping the empty list keeps the nonempty-list invariant that is_online depends on.
  by_user_.erase(routes);
  return user;
}

const Hub::Entry* Hub::find(ConnectionId id) const {
  const auto entry = connections_.find(id);
  return entry == connections_.end() ? nullptr : &entry->second;
}

bool Hub::is_online(UserId user) const { return by_user_.contains(user); }

std::vector<UserRef> Hub::users() const {
  std::vector<UserRef> users;
  users.reserve(by_user_.size());
  // front() is safe because every listed user has at least one route.
  for (const auto& [id, routes] : by_user_) users.push_back(*connections_.at(routes.front().id).user);
  return users;
}

std::size_t Hub::signed_in_connections() const {
  std::size_t count = 0;
  for (const auto& [user, routes] : by_user_) count += routes.size();
  return count;
}

std::vector<ConnectionId> Hub::signed_in_with(const SessionHash& session, UserId user) const {
  std::vector<ConnectionId> ids;
  const auto routes = by_user_.find(user);
  if (routes == by_user_.end()) return ids;
  for (const Route& route : routes->second) {
    if (connections_.at(route.id).session == session) ids.push_back(route.id);
  }
  return ids;
}

void Hub::deliver(ConnectionId from, Envelope envelope) const {
  // The frame as it goes on the wire, built once for everyone it reaches.
  const SharedFrame frame = text_frame(envelope.text);
  if (std::holds_alternative<ToCaller>(envelope.to)) {
    // A caller that has already gone receives nothing.
    if (const Entry* caller = find(from)) caller->connection->reply(frame);
    return;
  }
  auto& [users, except] = std::get<ToUsers>(envelope.to);
  std::sort(users.begin(), users.end());
  // Duplicates are removed so a user listed twice gets the frame once: {5, 3, 5} becomes {3, 5}.
  users.erase(std::unique(users.begin(), users.end()), users.end());
  for (const UserId user : users) {
    const auto routes = by_user_.find(user);
    if (routes == by_user_.end()) continue;
    for (const Route& route : routes->second) {
      // Only the one excepted connection is skipped; the sender's other connections still receive
      // it.
      if (route.id != except) route.connection->send(frame);
    }
  }
}

void Hub::close_all(CloseCode code) const {
  for (const auto& [id, entry] : connections_) entry.connection->close(code);
}

}  // namespace velto::relay
