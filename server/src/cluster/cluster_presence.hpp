#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cluster/cluster_settings.hpp"
#include "cluster/presence_scripts.hpp"
#include "cluster/redis_bus.hpp"
#include "core/cluster_link.hpp"
#include "core/event_log.hpp"
#include "core/hub.hpp"
#include "domain/presence_view.hpp"

namespace velto::relay {

// Who is online across the cluster. Redis keeps which nodes hold each user (presence_scripts.hpp);
// a user's first node announces them online to their friends and their last one offline, and
// every node mirrors the changes here, so that asking is a lookup. Each node refreshes a heartbeat
// that expires, and looks for nodes whose heartbeat has expired: one of the survivors takes a dead
// node's users offline and announces it, as their own sign-out would have. While the bus is down
// this node announces its own users' comings and goings to the friends it holds, and on its return
// catches up with Redis.
class ClusterPresence final : public PresenceView {
 public:
  ClusterPresence(boost::asio::io_context& io, RedisBus& bus, const ClusterSettings& settings, EventLog& log);

  // Starts the heartbeat and the search for dead nodes.
  void attach(const Hub& hub, ClusterLink::Announce announce);
  [[nodiscard]] bool is_online(UserId user) const override;

  void user_arrived(const UserRef& user);
  void user_left(const UserRef& user);
  void bus_up();
  void bus_down();
  void received(std::string_view change);  // on the presence topic
  // This node goes: its users go offline unless held elsewhere, and it stops beating; `done` runs
  // once the bus has what that announced (or at once while the bus is down).
  void retire(std::function<void()> done);

 private:
  void register_users();
  void take_snapshot();
  void apply(std::string_view change);
  void refresh_heartbeat();
  void sweep();
  void announce_each(const RedisReply& users, bool online);
  void every(boost::asio::steady_timer& timer, std::chrono::milliseconds period,
             void (ClusterPresence::*tick)());

  RedisBus& bus_;
  const std::string node_id_;
  const std::string expiry_ms_;
  const std::chrono::milliseconds expiry_;
  EventLog& log_;
  const PresenceScripts scripts_;
  const Hub* hub_ = nullptr;
  ClusterLink::Announce announce_;
  std::unordered_set<UserId> online_;  // every node's users, as the changes tell
  // While a snapshot of Redis is awaited, the changes heard meanwhile, to apply after it.
  std::optional<std::vector<std::string>> heard_since_subscribing_;
  bool registered_ = false;
  boost::asio::steady_timer heartbeat_timer_;
  boost::asio::steady_timer sweep_timer_;
};

}  // namespace velto::relay
