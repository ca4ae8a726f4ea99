#pragma once
#include <boost/asio/io_context.hpp>
#include <functional>

#include "cluster/cluster_presence.hpp"
#include "cluster/cluster_router.hpp"
#include "cluster/cluster_settings.hpp"
#include "cluster/redis_bus.hpp"
#include "core/cluster_link.hpp"
#include "core/event_log.hpp"
#include "store/store.hpp"

namespace velto::relay {

// This relay as one node of a cluster: the Redis bus, the routing of frames through it, and
// presence across the nodes. Everything runs on the relay's I/O thread. Destroying it says no
// goodbye: to the others it is as if the node had died.
class ClusterNode final : public ClusterLink {
 public:
  ClusterNode(boost::asio::io_context& io, Store& store, ClusterSettings settings, EventLog& log);

  // Connects to the bus.
  void attach(const Hub& hub, Announce announce) override;
  void send(ConnectionId from, Envelope envelope) override { router_.send(from, std::move(envelope)); }
  void when_sent(std::function<void()> done) override;
  [[nodiscard]] bool holds_replies() const override { return router_.holds_replies(); }
  void user_arrived(const UserRef& user) override;
  void user_left(const UserRef& user) override;
  [[nodiscard]] const PresenceView& presence() const override { return presence_; }

  // Leaves the cluster on purpose, once its connections are closed; `done` runs when that is sent.
  void leave(std::function<void()> done) { presence_.retire(std::move(done)); }

 private:
  EventLog& log_;
  const ClusterSettings settings_;
  RedisBus bus_;
  ClusterRouter router_;
  ClusterPresence presence_;
};

}  // namespace velto::relay
