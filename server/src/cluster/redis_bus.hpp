#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/bus.hpp"
#include "cluster/cluster_settings.hpp"
#include "cluster/redis_connection.hpp"
#include "core/event_log.hpp"

namespace velto::relay {

// The bus on one Redis server: a connection for commands (PUBLISH among them, so Redis' order of
// publications is the order this node hands them over) and one that subscribes. It is up once both
// are connected and every subscription is in place. When either connection is lost, or Redis
// leaves a command unanswered past the reply timeout, both are dropped, whatever waited fails,
// and it reconnects with a growing pause; the loss and the recovery are logged once each.
class RedisBus final : public Bus {
 public:
  struct Events {
    std::function<void(std::string_view topic, std::string_view payload)> message;
    std::function<void()> up;    // after every (re)connection, subscriptions in place
    std::function<void()> down;  // once per loss
  };

  RedisBus(boost::asio::io_context& io, const ClusterSettings& settings, EventLog& log);
  RedisBus(const RedisBus&) = delete;
  RedisBus& operator=(const RedisBus&) = delete;
  RedisBus(RedisBus&&) = delete;
  RedisBus& operator=(RedisBus&&) = delete;
  ~RedisBus() override;

  void start(Events events);

  [[nodiscard]] bool up() const override { return state_ == State::up; }
  void publish(const std::string& topic, const std::string& payload, std::function<void(bool)> done) override;
  void subscribe(const std::string& topic) override;
  void unsubscribe(const std::string& topic) override;
  void when_sent(std::function<void()> done) override;
  void when_subscribed(std::function<void()> done) override;

  // Any other command, for the cluster's own records; `done` gets null at once while down.
  void command(const std::vector<std::string_view>& args, RedisConnection::Reply done);

 private:
  enum class State : std::uint8_t { stopped, connecting, subscribing, up, waiting };

  void connect();
  void connected();
  void pushed(const RedisReply& push);
  void lose(std::string_view why);
  void watch();
  void settle_subscription_waiters();
  [[nodiscard]] std::string where() const;

  struct SubscriptionWaiter {
    std::chrono::steady_clock::time_point since;
    std::function<void()> done;
  };

  boost::asio::io_context& io_;
  const ClusterSettings settings_;
  EventLog& log_;
  Events events_;
  State state_ = State::stopped;
  std::shared_ptr<RedisConnection> commands_;
  std::shared_ptr<RedisConnection> subscriber_;
  int connected_ = 0;
  std::set<std::string, std::less<>> topics_;
  // Each waits for the answer to its own PING on the subscriber, which comes after the answers to
  // every SUBSCRIBE sent before it.
  std::deque<SubscriptionWaiter> subscription_waiters_;
  std::chrono::milliseconds retry_;
  std::chrono::steady_clock::time_point subscribing_since_;
  std::optional<std::chrono::steady_clock::time_point> lost_at_;  // none: never up yet, or up
  bool ever_up_ = false;
  bool unreachable_logged_ = false;
  boost::asio::steady_timer retry_timer_;
  boost::asio::steady_timer watchdog_;
};

}  // namespace velto::relay
