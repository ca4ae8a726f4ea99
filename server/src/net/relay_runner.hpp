#pragma once
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/cluster_link.hpp"
#include "core/relay.hpp"
#include "net/thread_pool_offload.hpp"
#include "ops/metrics.hpp"

namespace velto::relay {

// Runs the relay core on the I/O thread, beside the sessions, so neither needs locks and nothing is
// handed between threads on the way in or out. Alone, each step is followed by a flush once the
// thread has run what was already queued, which batches the store's commits under load (group
// commit) and costs nothing when idle. In a cluster each step is committed and sent on its own,
// and while the store holds the order of what it sent (until the bus has it) the next steps wait:
// another step could wait inside the store for an order that only this thread can release.
class RelayRunner {
 public:
  RelayRunner(boost::asio::io_context& io, Store& store, const Limits& limits, EventLog& log,
              std::size_t hashing_threads, ClusterLink* cluster = nullptr, Metrics* metrics = nullptr);
  RelayRunner(const RelayRunner&) = delete;
  RelayRunner& operator=(const RelayRunner&) = delete;
  RelayRunner(RelayRunner&&) = delete;
  RelayRunner& operator=(RelayRunner&&) = delete;
  ~RelayRunner();

  // From the sessions, on the I/O thread.
  ConnectionId next_id() { return ConnectionId{++last_id_}; }
  void open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address);
  void receive(ConnectionId id, const DecodeResult& frame);
  void close(ConnectionId id);
  // Runs a trivial query on the store in turn with the relay's steps, then tells `done` what
  // failed, or nothing. On the I/O thread.
  void check_store(std::function<void(std::optional<std::string> failure)> done);
  // From any thread.
  void shutdown();

  // On the I/O thread.
  [[nodiscard]] const Relay& relay() const { return relay_; }

 private:
  void schedule_flush();
  void post_step(std::function<void()> work);
  // A cluster's steps, one at a time in arrival order.
  void run_in_order(std::function<void()> step);
  std::function<void(std::function<void()>)> steps_of_their_own();
  void run_waiting_steps();

  boost::asio::io_context& io_;
  Store& store_;
  ClusterLink* cluster_;
  ThreadPoolOffload offload_;
  SystemClock clock_;
  Relay relay_;
  bool flush_scheduled_ = false;
  std::uint64_t last_id_ = 0;
  std::deque<std::function<void()>> steps_;
  bool running_steps_ = false;
  bool order_held_ = false;
};

}  // namespace velto::relay
