/*
 * Wires one relay into a cluster: the Redis bus carries frames and presence changes, the router
 * handles frames, and the presence tracker mirrors who is online. The constructor subscribes to
 * the presence topic, and attach then starts the bus. From then on, each incoming message goes to
 * presence or to the router by its topic, and presence learns when the bus goes up or down.
 */
#include "cluster/cluster_node.hpp"

#include <string>
#include <utility>

#include "cluster/topics.hpp"

namespace velto::relay {

// Members are built in declaration order, so settings_ is moved in before bus_ and presence_ read
// it and router_ takes its node id.
ClusterNode::ClusterNode(boost::asio::io_context& io, Store& store, ClusterSettings settings, EventLog& log)
    : log_(log),
      settings_(std::move(settings)),
      bus_(io, settings_, log),
      router_(bus_, store, settings_.node_id, log),
      presence_(io, bus_, settings_, log) {
  // The subscription is asked before the bus starts, so presence changes can be heard from the
  // moment it comes up, ahead of the snapshot.
  bus_.subscribe(std::string(topic::presence));
}

void ClusterNode::attach(const Hub& hub, Announce announce) {
  router_.attach(hub);
  presence_.attach(hub, std::move(announce));
  log_.server_event("cluster node " + settings_.node_id + ": connecting to the bus");
  bus_.start({.message =
                  [this](std::string_view topic, std::string_view payload) {
                    // Only the presence topic goes to presence; every other topic is taken to be
                    // the router's.
                    if (topic == topic::presence) {
                      presence_.received(payload);
                    } else {
                      router_.received(topic, payload);
                    }
                  },
              .up = [this] { presence_.bus_up(); },
              .down = [this] { presence_.bus_down(); }});
}

void ClusterNode::when_sent(std::function<void()> done) {
  if (!router_.holds_replies()) return bus_.when_sent(std::move(done));
  // Held replies go as their subscriptions are confirmed, in the order asked: after them, `done`.
  bus_.when_sent([this, done = std::move(done)]() mutable { bus_.when_subscribed(std::move(done)); });
}

void ClusterNode::user_arrived(const UserRef& user) {
  router_.user_arrived(user.id);
  presence_.user_arrived(user);
}

void ClusterNode::user_left(const UserRef& user) {
  router_.user_left(user.id);
  presence_.user_left(user);
}

}  // namespace velto::relay
