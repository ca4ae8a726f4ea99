#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cluster/bus.hpp"
#include "core/event_log.hpp"
#include "core/hub.hpp"
#include "handlers/outbox.hpp"
#include "store/store.hpp"

namespace velto::relay {

// The routing hub's side that faces the bus. A reply goes straight to its caller. Frames for users
// are published once per target: on each user's topic, or once on a guild's topic for a fan-out to
// its members, naming them; every node, this one included, delivers what the bus hands it to its
// own connections of those users, so that every reader sees each topic in the bus's one order.
// The node subscribes to the topics of its signed-in users and of their guilds, and follows their
// membership changes. While the bus is down, frames are delivered here as if it had handed them
// back at once.
class ClusterRouter {
 public:
  ClusterRouter(Bus& bus, Store& store, std::string node_id, EventLog& log);

  void attach(const Hub& hub) { hub_ = &hub; }
  void send(ConnectionId from, Envelope envelope);
  // A message from the bus, or one it could not take.
  void received(std::string_view topic, std::string_view payload);
  void user_arrived(UserId user);
  void user_left(UserId user);
  // Whether a reply waits for the bus to take a subscription.
  [[nodiscard]] bool holds_replies() const { return held_replies_ > 0; }

 private:
  void publish(const std::string& topic, std::string payload);
  // Whether this node now subscribes to the guild's topic for the first time.
  bool membership_changed(UserId user, const GuildId& guild);
  bool follow(UserId user, const GuildId& guild);
  void unfollow(UserId user, const GuildId& guild);

  Bus& bus_;
  Store& store_;
  const std::string node_id_;
  EventLog& log_;
  const Hub* hub_ = nullptr;
  std::unordered_map<UserId, std::set<GuildId>> guilds_;    // of each user signed in here
  std::unordered_map<GuildId, std::size_t> local_members_;  // of each guild whose topic is followed
  std::size_t held_replies_ = 0;
};

}  // namespace velto::relay
