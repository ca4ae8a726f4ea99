#include "net/relay_runner.hpp"

#include <boost/asio/post.hpp>

namespace velto::relay {

RelayRunner::RelayRunner(boost::asio::io_context& io, Store& store, const Limits& limits, EventLog& log,
                         std::size_t hashing_threads)
    : io_(io),
      offload_(hashing_threads, [this](std::function<void()> done) { post_step(std::move(done)); }),
      relay_({store, offload_, clock_, log}, limits, PasswordHasher(PasswordHasher::interactive())) {}

// The hashing threads call back into the I/O thread; they must be gone before the relay is.
RelayRunner::~RelayRunner() { offload_.stop(); }

void RelayRunner::open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  relay_.open(id, std::move(connection), std::move(address));
  schedule_flush();
}

void RelayRunner::receive(ConnectionId id, const DecodeResult& frame) {
  relay_.receive(id, frame);
  schedule_flush();
}

void RelayRunner::close(ConnectionId id) {
  relay_.close(id);
  schedule_flush();
}

void RelayRunner::shutdown() {
  post_step([this] { relay_.shutdown(); });
}

void RelayRunner::schedule_flush() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  boost::asio::post(io_, [this] {
    flush_scheduled_ = false;
    relay_.flush();
  });
}

void RelayRunner::post_step(std::function<void()> work) {
  boost::asio::post(io_, [this, work = std::move(work)] {
    work();
    schedule_flush();
  });
}

}  // namespace velto::relay
