/*
 * Forwards session events into the relay core on the I/O thread and decides when it flushes.
 * Without a cluster, each call runs at once and schedule_flush posts at most one flush behind the
 * queued work. With a cluster, calls become steps in steps_, which run_waiting_steps runs one at a
 * time, flushing after each. A step that leaves the store holding order, or the bus holding
 * replies, stops the loop until the bus's when_sent callback clears order_held_ and posts a new
 * run. Hashing results and store checks come back through post_step onto the same path.
 */
#include "net/relay_runner.hpp"

#include <boost/asio/post.hpp>

namespace velto::relay {

RelayRunner::RelayRunner(boost::asio::io_context& io, Store& store, const Limits& limits, EventLog& log,
                         std::size_t hashing_threads, ClusterLink* cluster, Metrics* metrics)
    : io_(io),
      store_(store),
      cluster_(cluster),
      offload_(hashing_threads, [this](std::function<void()> done) { post_step(std::move(done)); }),
      relay_({store, offload_, clock_, log, cluster, steps_of_their_own(), metrics}, limits,
             PasswordHasher(PasswordHasher::interactive())) {
  if (cluster_ != nullptr) {
    cluster_->attach(relay_.hub(), [this](const UserRef& user, bool online) {
      // Presence changes from the bus are queued behind the other steps instead of running inside
      // the bus's callback.
      run_in_order([this, user, online] { relay_.announce(user, online); });
    });
  }
}

// A cluster node serves what waited behind a sign-in one step each, as it does everything else.
std::function<void(std::function<void()>)> RelayRunner::steps_of_their_own() {
  if (cluster_ == nullptr) return nullptr;
  return [this](std::function<void()> step) { run_in_order(std::move(step)); };
}

// The hashing threads call back into the I/O thread; they must be gone before the relay is.
RelayRunner::~RelayRunner() { offload_.stop(); }

void RelayRunner::open(ConnectionId id, std::shared_ptr<Connection> connection, std::string address) {
  if (cluster_ != nullptr) {
    return run_in_order(
        [this, id, connection = std::move(connection), address = std::move(address)]() mutable {
          relay_.open(id, std::move(connection), std::move(address));
        });
  }
  relay_.open(id, std::move(connection), std::move(address));
  schedule_flush();
}

void RelayRunner::receive(ConnectionId id, const DecodeResult& frame) {
  if (cluster_ != nullptr) return run_in_order([this, id, frame] { relay_.receive(id, frame); });
  relay_.receive(id, frame);
  schedule_flush();
}

void RelayRunner::close(ConnectionId id) {
  if (cluster_ != nullptr) return run_in_order([this, id] { relay_.close(id); });
  relay_.close(id);
  schedule_flush();
}

void RelayRunner::check_store(std::function<void(std::optional<std::string> failure)> done) {
  post_step([this, done = std::move(done)] {
    try {
      store_.ping();
    } catch (const std::exception& failure) {
      return done(failure.what());
    }
    done(std::nullopt);
  });
}

void RelayRunner::shutdown() {
  post_step([this] { relay_.shutdown(); });
}

void RelayRunner::schedule_flush() {
  // Every event before the posted flush runs shares it: three receives in a row queue a single
  // flush.
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  boost::asio::post(io_, [this] {
    flush_scheduled_ = false;
    relay_.flush();
  });
}

void RelayRunner::post_step(std::function<void()> work) {
  boost::asio::post(io_, [this, work = std::move(work)]() mutable {
    if (cluster_ != nullptr) return run_in_order(std::move(work));
    work();
    schedule_flush();
  });
}

void RelayRunner::run_in_order(std::function<void()> step) {
  steps_.push_back(std::move(step));
  run_waiting_steps();
}

void RelayRunner::run_waiting_steps() {
  // A step that calls run_in_order only queues its work; the outer loop picks it up next.
  if (running_steps_) return;
  running_steps_ = true;
  while (!order_held_ && !steps_.empty()) {
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    relay_.flush();
    const bool holds_order = store_.holds_order();
    // cluster_ is non-null here, because steps are queued only when a cluster is attached.
    if (holds_order || cluster_->holds_replies()) {
      order_held_ = true;
      cluster_->when_sent([this, holds_order] {
        if (holds_order) store_.release_order();
        order_held_ = false;
        // Not from inside the bus's own callback: the steps may send through it again.
        boost::asio::post(io_, [this] { run_waiting_steps(); });
      });
    }
  }
  running_steps_ = false;
}

}  // namespace velto::relay
