#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "clock.hpp"
#include "relay.hpp"
#include "thread_pool_offload.hpp"

namespace velto::relay {

// Runs the relay core on one strand, so the core needs no locks while sessions run on every I/O
// thread. Each step is followed by a flush once the strand has nothing else queued, which batches
// the store's commits under load (group commit) and costs nothing when idle.
class RelayRunner {
 public:
  RelayRunner(boost::asio::io_context& io, Store& store, const Limits& limits, EventLog& log,
              std::size_t hashing_threads);
  RelayRunner(const RelayRunner&) = delete;
  RelayRunner& operator=(const RelayRunner&) = delete;
  RelayRunner(RelayRunner&&) = delete;
  RelayRunner& operator=(RelayRunner&&) = delete;
  ~RelayRunner();

  // All may be called from any thread.
  ConnectionId next_id() { return ConnectionId{++last_id_}; }
  void open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address);
  void receive(ConnectionId id, DecodeResult frame);
  void close(ConnectionId id);
  void shutdown();

 private:
  void run(std::function<void()> step);

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  ThreadPoolOffload offload_;
  SystemClock clock_;
  Relay relay_;
  bool flush_scheduled_ = false;
  std::atomic<std::uint64_t> last_id_{0};
};

}  // namespace velto::relay
