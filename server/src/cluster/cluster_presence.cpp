/*
 * Mirrors cluster-wide presence from Redis and announces this node's users coming and going.
 * Arrival, departure, registration, heartbeat, sweep and retirement each run a presence script
 * through the bus and act only on a reply of the expected shape. Changes on the presence topic,
 * written "+id" or "-id", update the online_ set. When the bus comes up, the node registers its
 * users again and takes an SMEMBERS snapshot, replaying the changes buffered meanwhile on top of
 * it. Two timers started by attach drive the heartbeat and the sweep until retire cancels them.
 */
#include "cluster/cluster_presence.hpp"

#include <charconv>
#include <utility>

namespace velto::relay {
namespace {

// Accepts only text that is one whole integer: "42" gives 42, while "", "42x" or a value beyond
// int64 give none.
std::optional<UserId> user_id(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return UserId{id};
}

// True only for an integer reply of exactly 1; a null reply, another kind or another value counts
// as no.
bool answered_one(const RedisReply* reply) {
  return reply != nullptr && reply->kind == RedisReply::Kind::integer && reply->integer == 1;
}

// The two lists a script returns, when it returned them.
const RedisReply* list(const RedisReply* reply, std::size_t index) {
  // Null unless the reply is an array that has an array at that index.
  if (reply == nullptr || !reply->is_array() || reply->elements.size() <= index) return nullptr;
  const RedisReply& element = reply->elements[index];
  return element.is_array() ? &element : nullptr;
}

}  // namespace

// expiry_ms_ holds the expiry in milliseconds as text for the scripts. heard_since_subscribing_
// starts engaged, so changes heard before the first snapshot are kept.
ClusterPresence::ClusterPresence(boost::asio::io_context& io, RedisBus& bus, const ClusterSettings& settings,
                                 EventLog& log)
    : bus_(bus),
      node_id_(settings.node_id),
      expiry_ms_(std::to_string(settings.node_expiry.count())),
      expiry_(settings.node_expiry),
      log_(log),
      scripts_(presence_scripts()),
      heard_since_subscribing_(std::in_place),
      heartbeat_timer_(io),
      sweep_timer_(io) {}

void ClusterPresence::attach(const Hub& hub, ClusterLink::Announce announce) {
  hub_ = &hub;
  announce_ = std::move(announce);
  // The heartbeat runs every third of the expiry and the sweep every fifth: with a 3000 ms expiry,
  // that is every 1000 ms and every 600 ms, so a live node beats more than once per expiry.
  every(heartbeat_timer_, expiry_ / 3, &ClusterPresence::refresh_heartbeat);
  every(sweep_timer_, expiry_ / 5, &ClusterPresence::sweep);
}

// Looks at this node's own users through the hub, then at the mirrored set; hub_ stays null until
// attach, so this needs attach first.
bool ClusterPresence::is_online(UserId user) const { return hub_->is_online(user) || online_.contains(user); }

void ClusterPresence::user_arrived(const UserRef& user) {
  // With the bus down, the arrival is announced directly; otherwise it is announced only when the
  // script answers 1.
  if (!bus_.up()) return announce_(user, true);
  const std::string id = std::to_string(raw(user.id));
  bus_.command({"EVAL", scripts_.arrive, "0", node_id_, id, user.username},
               [this, user](const RedisReply* reply) {
                 if (answered_one(reply)) announce_(user, true);
               });
}

void ClusterPresence::user_left(const UserRef& user) {
  if (!bus_.up()) return announce_(user, false);
  const std::string id = std::to_string(raw(user.id));
  bus_.command({"EVAL", scripts_.leave, "0", node_id_, id}, [this, user](const RedisReply* reply) {
    if (answered_one(reply)) announce_(user, false);
  });
}

void ClusterPresence::bus_up() {
  register_users();
  take_snapshot();
}

void ClusterPresence::bus_down() {
  // Losing the bus clears registered_, which pauses the heartbeat and the sweep, and opens a fresh
  // buffer for the snapshot taken on return.
  registered_ = false;
  heard_since_subscribing_.emplace();
}

// Redis learns this node's users as they are now, whatever it held for this node before.
void ClusterPresence::register_users() {
  // Cleared until the sync script replies, so the heartbeat and the sweep wait for registration to
  // finish.
  registered_ = false;
  const std::vector<UserRef> users = hub_->users();
  std::vector<std::string> ids;
  ids.reserve(users.size());
  for (const UserRef& user : users) ids.push_back(std::to_string(raw(user.id)));
  // The arguments are the node id and the expiry, then id and name pairs; ids is filled before any
  // view of it is taken, so the views in args stay valid.
  std::vector<std::string_view> args{"EVAL", scripts_.sync, "0", node_id_, expiry_ms_};
  for (std::size_t i = 0; i < users.size(); ++i) {
    args.emplace_back(ids[i]);
    args.emplace_back(users[i].username);
  }
  bus_.command(args, [this](const RedisReply* reply) {
    if (list(reply, 0) == nullptr || list(reply, 1) == nullptr) return;
    // Both lists must be present: the first is announced online and the second offline, each a
    // flat run of id and name pairs.
    registered_ = true;
    announce_each(*list(reply, 0), true);
    announce_each(*list(reply, 1), false);
  });
}

// The bus subscribed to presence changes before it came up, so the snapshot misses none: the
// changes heard before it are applied again on top of it, in order, which ends in the latest state
// of each user whichever side of the snapshot they fell.
void ClusterPresence::take_snapshot() {
  // Keeps a buffer that is already collecting, and only opens one when none is open.
  if (!heard_since_subscribing_) heard_since_subscribing_.emplace();
  bus_.command({"SMEMBERS", online_users_key}, [this](const RedisReply* reply) {
    if (reply == nullptr || !reply->is_array()) return;
    // The snapshot replaces the whole set; the buffered changes are then replayed in order, and
    // buffering stops.
    online_.clear();
    for (const RedisReply& member : reply->elements) {
      if (const auto id = user_id(member.text)) online_.insert(*id);
    }
    const auto heard = std::exchange(heard_since_subscribing_, std::nullopt);
    if (!heard) return;
    for (const std::string& change : *heard) apply(change);
  });
}

void ClusterPresence::received(std::string_view change) {
  apply(change);
  // Applied at once and also kept while a snapshot is awaited, so the replay after the snapshot
  // cannot lose it.
  if (heard_since_subscribing_) heard_since_subscribing_->emplace_back(change);
}

void ClusterPresence::apply(std::string_view change) {
  // For example, "+42" adds 42 and "-42" removes it; an empty change, an id that does not parse or
  // any other first character changes nothing.
  if (change.empty()) return;
  const auto id = user_id(change.substr(1));
  if (!id) return;
  if (change.front() == '+') {
    online_.insert(*id);
  } else if (change.front() == '-') {
    online_.erase(*id);
  }
}

// The heartbeat also says whether another node took this one for dead meanwhile (its thread held
// up, say): then its users are registered, and announced, again.
void ClusterPresence::refresh_heartbeat() {
  // Skipped while the bus is down or before the users are registered.
  if (!bus_.up() || !registered_) return;
  bus_.command({"EVAL", scripts_.heartbeat, "0", node_id_, expiry_ms_}, [this](const RedisReply* reply) {
    if (!answered_one(reply)) return;
    log_.server_event("node " + node_id_ + " was taken for dead: registering its users again",
                      LogLevel::warning);
    register_users();
  });
}

void ClusterPresence::sweep() {
  if (!bus_.up() || !registered_) return;
  bus_.command({"EVAL", scripts_.sweep, "0", node_id_}, [this](const RedisReply* reply) {
    // The first list holds dead node ids, which are only logged; the second holds id and name
    // pairs to announce offline.
    const RedisReply* dead = list(reply, 0);
    const RedisReply* offline = list(reply, 1);
    if (dead == nullptr || offline == nullptr) return;
    for (const RedisReply& node : dead->elements) {
      log_.server_event("node " + node.text + " is dead (its heartbeat expired): its users are offline",
                        LogLevel::warning);
    }
    announce_each(*offline, false);
  });
}

void ClusterPresence::retire(std::function<void()> done) {
  // Clearing registered_ and cancelling both timers stops any heartbeat from renewing this node
  // while it leaves.
  registered_ = false;
  heartbeat_timer_.cancel();
  sweep_timer_.cancel();
  bus_.command({"EVAL", scripts_.retire, "0", node_id_},
               [this, done = std::move(done)](const RedisReply* reply) {
                 if (reply != nullptr && reply->is_array()) announce_each(*reply, false);
                 // done waits until the bus has sent whatever was announced, and it runs even when
                 // the reply is not an array.
                 bus_.when_sent(done);
               });
}

void ClusterPresence::announce_each(const RedisReply& users, bool online) {
  // Walks the list in pairs, and i + 1 < size drops a trailing id that has no name: [7, "ann", 9]
  // announces only 7.
  for (std::size_t i = 0; i + 1 < users.elements.size(); i += 2) {
    if (const auto id = user_id(users.elements[i].text))
      announce_(UserRef{*id, users.elements[i + 1].text}, online);
  }
}

void ClusterPresence::every(boost::asio::steady_timer& timer, std::chrono::milliseconds period,
                            void (ClusterPresence::*tick)()) {
  timer.expires_after(period);
  timer.async_wait([this, &timer, period, tick](boost::system::error_code error) {
    // Cancelling the timer ends the loop, because the wait then completes with an error and no new
    // wait is armed.
    if (error) return;
    (this->*tick)();
    every(timer, period, tick);
  });
}

}  // namespace velto::relay
