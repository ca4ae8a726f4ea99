#pragma once
#include <functional>

#include "core/hub.hpp"
#include "domain/presence_view.hpp"
#include "domain/records.hpp"
#include "handlers/outbox.hpp"

namespace velto::relay {

// The rest of a cluster as the relay sees it. A relay that runs alone has none and sends straight
// to its own connections. Every call comes from the relay's thread.
class ClusterLink {
 public:
  ClusterLink() = default;
  ClusterLink(const ClusterLink&) = delete;
  ClusterLink& operator=(const ClusterLink&) = delete;
  ClusterLink(ClusterLink&&) = delete;
  ClusterLink& operator=(ClusterLink&&) = delete;
  virtual ~ClusterLink() = default;

  // Called once, before anything else: this node's connections, and how to have the relay announce
  // a user's presence to their friends (as a step of its own, on its thread).
  using Announce = std::function<void(const UserRef& user, bool online)>;
  virtual void attach(const Hub& hub, Announce announce) = 0;

  // What a committed batch produced, in order: a reply goes to its caller at once; frames for users
  // go through the bus, and each node delivers them to its own connections as the bus hands them on.
  virtual void send(ConnectionId from, Envelope envelope) = 0;
  // Runs `done` once everything sent so far has its place in the bus's order, or was delivered
  // here alone because the bus is down, and every reply held back has gone to its caller.
  virtual void when_sent(std::function<void()> done) = 0;
  // Whether a reply is held back until the bus is ready for what it prompts: what the relay does
  // next waits for when_sent, so that no later frame overtakes it.
  [[nodiscard]] virtual bool holds_replies() const = 0;

  // A user's first connection on this node signed in, or their last one here left. Whether that
  // makes them online or offline for their friends is the cluster's to decide.
  virtual void user_arrived(const UserRef& user) = 0;
  virtual void user_left(const UserRef& user) = 0;
  // Who is online on any node.
  [[nodiscard]] virtual const PresenceView& presence() const = 0;
};

}  // namespace velto::relay
