/*
 * Funnels calls from any thread onto one strand as posted steps. After each step at most one flush
 * is queued behind whatever is already waiting, so a burst of steps shares a single flush.
 */
#include "relay_runner.hpp"

#include <boost/asio/post.hpp>

namespace velto::relay {

RelayRunner::RelayRunner(boost::asio::io_context& io, Store& store, const Limits& limits, EventLog& log,
                         std::size_t hashing_threads)
    : strand_(boost::asio::make_strand(io)),
      offload_(hashing_threads, [this](std::function<void()> done) { run(std::move(done)); }),
      relay_({store, offload_, clock_, log}, limits, PasswordHasher(PasswordHasher::interactive())) {}

// The hashing threads call back into the strand; they must be gone before the relay is.
RelayRunner::~RelayRunner() { offload_.stop(); }

void RelayRunner::open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  run([this, id, connection = std::move(connection), address = std::move(address)]() mutable {
    relay_.open(id, std::move(connection), std::move(address));
  });
}

void RelayRunner::receive(ConnectionId id, DecodeResult frame) {
  run([this, id, frame = std::move(frame)] { relay_.receive(id, frame); });
}

void RelayRunner::close(ConnectionId id) {
  run([this, id] { relay_.close(id); });
}

void RelayRunner::shutdown() {
  run([this] { relay_.shutdown(); });
}

void RelayRunner::run(std::function<void()> step) {
  boost::asio::post(strand_, [this, step = std::move(step)] {
    step();
    // flush_scheduled_ is only touched on the strand, so a plain bool is enough; it is cleared
    // before flushing, so steps that arrive during a flush get another one.
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    boost::asio::post(strand_, [this] {
      flush_scheduled_ = false;
      relay_.flush();
    });
  });
}

}  // namespace velto::relay
