#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace velto::relay {

// Where the bus is: a Redis server.
struct BusAddress {
  std::string host;
  std::uint16_t port = 6379;
};

// One node of a cluster: its name among the nodes, its bus, and how it watches the others.
struct ClusterSettings {
  BusAddress bus;
  std::string node_id;  // unique among the nodes, and the same when a node restarts
  // A node whose heartbeat has gone this long without a refresh is taken for dead, and its users
  // offline. It refreshes its own every third of that, and looks for dead nodes every fifth, so a
  // killed node's users go offline at most 1.2 times this after the kill.
  std::chrono::milliseconds node_expiry{10'000};
  // Redis unanswered this long is taken for lost, as is a connection not made in this time.
  std::chrono::milliseconds reply_timeout{2'000};
  // After a loss, the first try to reconnect; each later one waits twice as long, up to the last.
  std::chrono::milliseconds first_retry{100};
  std::chrono::milliseconds longest_retry{5'000};
  // How long a message waits for another node's message in the same conversation or channel to
  // take its place in the bus's order; past it the message is refused. Longer than reply_timeout,
  // after which the other node gives up waiting for the bus.
  std::chrono::milliseconds longest_order_wait{5'000};
};

}  // namespace velto::relay
