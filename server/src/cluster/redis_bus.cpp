/*
 * Runs the bus over two Redis connections made together. connect builds both, connected waits for
 * the second, replays every remembered topic in one SUBSCRIBE and sends a PING whose PONG moves
 * the state to up. lose drops both connections, settles subscription waiters and arms a retry
 * timer whose pause doubles up to longest_retry. watch fires every half reply timeout and calls
 * lose when a command or a subscription PING has waited too long. topics_ outlives each connection
 * pair, so subscriptions made while down still go in on the next connection.
 */
#include "cluster/redis_bus.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {
namespace {

using boost::system::error_code;
using std::chrono::steady_clock;

std::string milliseconds(std::chrono::milliseconds span) { return std::to_string(span.count()) + " ms"; }

// On a connection in subscribed mode Redis answers PING with an array whose first element is
// "pong", otherwise with the status "PONG", so both shapes count.
bool is_pong(const RedisReply& push) {
  if (push.kind == RedisReply::Kind::status) return push.text == "PONG";
  return push.is_array() && !push.elements.empty() && push.elements.front().text == "pong";
}

}  // namespace

RedisBus::RedisBus(boost::asio::io_context& io, const ClusterSettings& settings, EventLog& log)
    : io_(io),
      settings_(settings),
      log_(log),
      retry_(settings.first_retry),
      retry_timer_(io),
      watchdog_(io) {}

RedisBus::~RedisBus() {
  if (commands_) commands_->abandon();
  if (subscriber_) subscriber_->abandon();
}

void RedisBus::start(Events events) {
  events_ = std::move(events);
  connect();
  watch();
}

void RedisBus::connect() {
  state_ = State::connecting;
  // Counts the connected callbacks of the new pair; connected acts only on the second.
  connected_ = 0;
  const auto lost = [this](std::string_view why) { lose(why); };
  commands_ = std::make_shared<RedisConnection>(io_, RedisConnection::Mode::commands,
                                                RedisConnection::Handlers{[this] { connected(); }, {}, lost});
  subscriber_ = std::make_shared<RedisConnection>(
      io_, RedisConnection::Mode::pushes,
      RedisConnection::Handlers{[this] { connected(); }, [this](const RedisReply& push) { pushed(push); },
                                lost});
  commands_->open(settings_.bus, settings_.reply_timeout);
  subscriber_->open(settings_.bus, settings_.reply_timeout);
}

// Both connections are made: the subscriptions go in, and the answer to a PING behind them says
// they are all in place.
void RedisBus::connected() {
  // The first connection to finish returns here; only the second goes on.
  if (++connected_ < 2) return;
  state_ = State::subscribing;
  subscribing_since_ = steady_clock::now();
  // SUBSCRIBE needs at least one channel, so with no topics it is left out and only the PING goes.
  if (!topics_.empty()) {
    std::vector<std::string_view> subscribe{"SUBSCRIBE"};
    subscribe.insert(subscribe.end(), topics_.begin(), topics_.end());
    subscriber_->command(subscribe);
  }
  subscriber_->command({"PING"});
}

void RedisBus::pushed(const RedisReply& push) {
  // A published message comes as a three-element array: "message", channel, payload.
  if (push.is_array() && push.elements.size() == 3 && push.elements[0].text == "message") {
    events_.message(push.elements[1].text, push.elements[2].text);
    return;
  }
  if (!is_pong(push)) return;
  // PONGs come back in the order the PINGs went, so while up each answers the oldest waiter; the
  // PING from connected is answered while still subscribing, so it falls to the branch below and
  // waiters queued behind it get the later PONGs.
  if (state_ == State::up && !subscription_waiters_.empty()) {
    const auto done = std::move(subscription_waiters_.front().done);
    subscription_waiters_.pop_front();
    return done();
  }
  if (state_ != State::subscribing) return;
  state_ = State::up;
  // A success restarts the backoff from first_retry.
  retry_ = settings_.first_retry;
  if (!ever_up_) {
    log_.server_event("bus up at " + where());
  } else if (lost_at_) {
    const auto down_for =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - *lost_at_);
    log_.server_event("bus back at " + where() + " after " + milliseconds(down_for));
  }
  ever_up_ = true;
  lost_at_.reset();
  events_.up();
}

void RedisBus::lose(std::string_view why) {
  // Closing a connection below calls lose again through its lost handler; the state is already
  // waiting then, so that call does nothing.
  if (state_ == State::waiting || state_ == State::stopped) return;
  const bool was_up = state_ == State::up;
  state_ = State::waiting;
  const std::string reason(why);
  // Both connections go, so that what waits on either fails now and nothing half-works.
  if (auto commands = std::exchange(commands_, nullptr)) commands->close(reason);
  if (auto subscriber = std::exchange(subscriber_, nullptr)) subscriber->close(reason);
  settle_subscription_waiters();
  if (was_up) {
    lost_at_ = steady_clock::now();
    log_.server_event(
        "bus lost at " + where() + " (" + reason + "): serving local users only until it is back",
        LogLevel::warning);
    events_.down();
  } else if (!ever_up_ && !unreachable_logged_) {
    unreachable_logged_ = true;
    log_.server_event(
        "bus unreachable at " + where() + " (" + reason + "): serving local users only; retrying",
        LogLevel::warning);
  }
  retry_timer_.expires_after(retry_);
  // With first_retry 100 ms and longest_retry 5000 ms the pauses run 100, 200, 400, ..., 3200,
  // then 5000 ms each time.
  retry_ = std::min(retry_ * 2, settings_.longest_retry);
  retry_timer_.async_wait([this](error_code error) {
    // An error means the wait was cancelled, so no reconnection starts.
    if (!error) connect();
  });
}

// Redis alive but silent holds everything that waits on it, so silence past the timeout is a loss.
void RedisBus::watch() {
  // Checking every half timeout catches a stall by 1.5 times the timeout: with 2000 ms, a command
  // sent just after a check is 2000 ms old at the next-but-one, at most 3000 ms after sending.
  watchdog_.expires_after(settings_.reply_timeout / 2);
  watchdog_.async_wait([this](error_code error) {
    if (error) return;
    const auto now = steady_clock::now();
    if (state_ == State::up || state_ == State::subscribing) {
      // In these two states connect has made both connections and lose has not nulled them, so
      // commands_ is set.
      const auto oldest = commands_->oldest_unanswered();
      const bool subscription_unconfirmed =
          !subscription_waiters_.empty() &&
          now - subscription_waiters_.front().since > settings_.reply_timeout;
      if ((oldest && now - *oldest > settings_.reply_timeout) || subscription_unconfirmed) {
        lose("no answer within " + milliseconds(settings_.reply_timeout));
      } else if (state_ == State::subscribing && now - subscribing_since_ > settings_.reply_timeout) {
        lose("subscriptions not confirmed within " + milliseconds(settings_.reply_timeout));
      }
    }
    // Rearms in every state, so watching carries on across reconnections.
    watch();
  });
}

void RedisBus::publish(const std::string& topic, const std::string& payload, std::function<void(bool)> done) {
  if (!up()) return done(false);
  commands_->command({"PUBLISH", topic, payload}, [done = std::move(done)](const RedisReply* reply) {
    // PUBLISH answers with a count of receivers, an integer; a null (lost) or error reply counts
    // as not sent.
    done(reply != nullptr && reply->kind == RedisReply::Kind::integer);
  });
}

void RedisBus::subscribe(const std::string& topic) {
  // A repeated subscribe changes nothing; outside subscribing and up the set alone changes, and
  // connected sends it later.
  if (!topics_.insert(topic).second) return;
  if (state_ == State::subscribing || state_ == State::up) subscriber_->command({"SUBSCRIBE", topic});
}

void RedisBus::unsubscribe(const std::string& topic) {
  if (topics_.erase(topic) == 0) return;
  if (state_ == State::subscribing || state_ == State::up) subscriber_->command({"UNSUBSCRIBE", topic});
}

void RedisBus::when_sent(std::function<void()> done) {
  // While down nothing is outstanding on the bus, so done runs at once.
  if (!up()) return done();
  commands_->when_answered(std::move(done));
}

void RedisBus::when_subscribed(std::function<void()> done) {
  // When not connected the topic is already in topics_, and connected subscribes it before the bus
  // is up, so there is nothing to wait for.
  if (state_ != State::subscribing && state_ != State::up) return done();
  subscription_waiters_.push_back({steady_clock::now(), std::move(done)});
  subscriber_->command({"PING"});
}

// The bus is gone, and with it what the subscriptions were waited for: nothing more will come.
void RedisBus::settle_subscription_waiters() {
  // The queue is moved out first, so each done runs once even if it calls back into this object.
  for (auto waiters = std::exchange(subscription_waiters_, {}); !waiters.empty(); waiters.pop_front()) {
    waiters.front().done();
  }
}

void RedisBus::command(const std::vector<std::string_view>& args, RedisConnection::Reply done) {
  if (!up()) {
    if (done) done(nullptr);
    return;
  }
  commands_->command(args, std::move(done));
}

std::string RedisBus::where() const {
  const bool v6 = settings_.bus.host.find(':') != std::string::npos;
  return "redis://" + (v6 ? "[" + settings_.bus.host + "]" : settings_.bus.host) + ":" +
         std::to_string(settings_.bus.port);
}

}  // namespace velto::relay
