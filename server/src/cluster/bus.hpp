#pragma once
#include <functional>
#include <string>

namespace velto::relay {

// Publish and subscribe between the nodes of a cluster. Every subscriber of a topic gets its
// messages in one order, the same for all, and a message once handed to the bus keeps its place
// in that order. A bus may be down for a while: what is published then reaches nobody, and
// subscriptions are kept and renewed once it is back. Every call is on the I/O thread.
class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  Bus(Bus&&) = delete;
  Bus& operator=(Bus&&) = delete;
  virtual ~Bus() = default;

  [[nodiscard]] virtual bool up() const = 0;
  // `done` learns whether the message took its place in the order (false at once when down).
  virtual void publish(const std::string& topic, const std::string& payload,
                       std::function<void(bool)> done) = 0;
  virtual void subscribe(const std::string& topic) = 0;
  virtual void unsubscribe(const std::string& topic) = 0;
  // Runs `done` once everything published so far has its place or has failed.
  virtual void when_sent(std::function<void()> done) = 0;
  // Runs `done` once every subscription asked so far is in place (at once while down): from then
  // on, whatever is published on those topics reaches this node.
  virtual void when_subscribed(std::function<void()> done) = 0;
};

}  // namespace velto::relay
