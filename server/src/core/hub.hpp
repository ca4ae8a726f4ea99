#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/connection.hpp"
#include "domain/ids.hpp"
#include "domain/presence_view.hpp"
#include "domain/records.hpp"
#include "handlers/outbox.hpp"

namespace velto::relay {

// Routing: which connections are open, who is signed in on each, and so who a frame reaches.
// Holds connections only through their interface and knows nothing of sockets.
class Hub final : public PresenceView {
 public:
  struct Entry {
    std::shared_ptr<Connection> connection;
    std::string address;          // the peer's IP address
    std::optional<UserRef> user;  // once signed in
    SessionHash session{};        // the session it signed in with, whether by password or token
  };
  struct SignIn {
    bool came_online = false;             // the user's first connection
    std::optional<UserRef> went_offline;  // an earlier user of this connection, if it was their last
  };

  void add(ConnectionId id, std::shared_ptr<Connection> connection, std::string address);
  // Forgets the connection; returns its user if this was their last connection.
  std::optional<UserRef> remove(ConnectionId id);
  SignIn sign_in(ConnectionId id, const UserRef& user, const SessionHash& session);

  [[nodiscard]] const Entry* find(ConnectionId id) const;
  [[nodiscard]] bool is_online(UserId user) const override;
  [[nodiscard]] std::vector<UserRef> users() const;  // every user signed in here, once each
  [[nodiscard]] std::size_t signed_in_users() const { return by_user_.size(); }
  [[nodiscard]] std::size_t signed_in_connections() const;
  // The connections signed in as `user` with that session, so that ending it reaches them all.
  [[nodiscard]] std::vector<ConnectionId> signed_in_with(const SessionHash& session, UserId user) const;

  // Sends the frame to its audience as seen from the connection `from`.
  void deliver(ConnectionId from, Envelope envelope) const;
  void close_all(CloseCode code) const;

 private:
  // Returns the user if `id` was their last connection.
  std::optional<UserRef> sign_out(ConnectionId id, const UserRef& user);

  // A signed-in connection as fan-out reaches it: straight to the connection, which its entry in
  // connections_ owns for at least as long.
  struct Route {
    ConnectionId id;
    Connection* connection;
  };

  std::unordered_map<ConnectionId, Entry> connections_;
  std::unordered_map<UserId, std::vector<Route>> by_user_;
};

}  // namespace velto::relay
