#include "cluster/cluster_router.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "cluster/routed_frame.hpp"
#include "cluster/topics.hpp"

namespace velto::relay {

ClusterRouter::ClusterRouter(Bus& bus, Store& store, std::string node_id, EventLog& log)
    : bus_(bus), store_(store), node_id_(std::move(node_id)), log_(log) {}

void ClusterRouter::send(ConnectionId from, Envelope envelope) {
  if (std::holds_alternative<ToCaller>(envelope.to)) {
    const auto guild = std::move(envelope.membership_changed);
    const Hub::Entry* caller = hub_->find(from);
    // The caller's membership changed: this node follows it at once, and the nodes that hold the
    // caller's other connections when the news reaches them. A reply that tells of a guild newly
    // followed waits until the bus has the subscription: a member's action elsewhere, prompted by
    // it, would otherwise be published before this node listens.
    if (guild && caller != nullptr && caller->user) {
      const UserId user = caller->user->id;
      if (membership_changed(user, *guild)) {
        ++held_replies_;
        bus_.when_subscribed([this, from, held = std::move(envelope)]() mutable {
          --held_replies_;
          hub_->deliver(from, std::move(held));
        });
      } else {
        hub_->deliver(from, std::move(envelope));
      }
      publish(topic::user(user),
              encode({.users = {}, .except = {}, .membership_changed = guild, .text = {}}));
      return;
    }
    hub_->deliver(from, std::move(envelope));
    return;
  }
  auto& [users, except] = std::get<ToUsers>(envelope.to);
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  // This node follows at once what its users now belong to; the others when the news reaches them.
  if (envelope.membership_changed) {
    for (const UserId user : users) membership_changed(user, *envelope.membership_changed);
  }
  RoutedFrame frame{.users = {},
                    .except = except ? std::optional(RoutedFrame::Except{node_id_, *except}) : std::nullopt,
                    .membership_changed = std::move(envelope.membership_changed),
                    .text = std::move(envelope.text)};
  if (users.empty()) return;
  if (envelope.guild) {
    frame.users = std::move(users);
    return publish(topic::guild(*envelope.guild), encode(frame));
  }
  const std::string payload = encode(frame);
  for (const UserId user : users) publish(topic::user(user), payload);
}

// A message the bus could not take is delivered here alone: its readers elsewhere see it at their
// next history fetch.
void ClusterRouter::publish(const std::string& topic, std::string payload) {
  if (!bus_.up()) return received(topic, payload);
  auto kept = std::make_shared<const std::string>(std::move(payload));
  bus_.publish(topic, *kept, [this, topic, kept](bool sent) {
    if (!sent) received(topic, *kept);
  });
}

void ClusterRouter::received(std::string_view topic, std::string_view payload) {
  auto frame = decode_routed_frame(payload);
  if (!frame) {
    log_.server_event("bus: dropped an unreadable message on " + std::string(topic), LogLevel::warning);
    return;
  }
  if (const auto user = topic::user_of(topic)) {
    frame->users = {*user};
  } else if (!topic::is_guild(topic)) {
    return;
  }
  std::optional<ConnectionId> except;
  if (frame->except && frame->except->node == node_id_) except = frame->except->connection;
  if (frame->membership_changed) {
    for (const UserId user : frame->users) membership_changed(user, *frame->membership_changed);
  }
  if (!frame->text.empty()) {
    hub_->deliver(ConnectionId{}, Envelope(ToUsers{std::move(frame->users), except}, std::move(frame->text)));
  }
}

void ClusterRouter::user_arrived(UserId user) {
  bus_.subscribe(topic::user(user));
  guilds_.try_emplace(user);
  for (const GuildRecord& guild : store_.guilds_of(user)) follow(user, guild.id);
}

void ClusterRouter::user_left(UserId user) {
  bus_.unsubscribe(topic::user(user));
  const auto followed = guilds_.find(user);
  if (followed == guilds_.end()) return;
  for (const GuildId& guild : std::set<GuildId>(followed->second)) unfollow(user, guild);
  guilds_.erase(user);
}

// Asks the store rather than trusting the news: it may be older than what the store says now.
bool ClusterRouter::membership_changed(UserId user, const GuildId& guild) {
  if (!guilds_.contains(user)) return false;
  try {
    if (store_.rank_of(guild, user)) return follow(user, guild);
    unfollow(user, guild);
  } catch (const std::exception& failure) {
    log_.server_event("bus: cannot follow a membership change: " + std::string(failure.what()),
                      LogLevel::error);
  }
  return false;
}

bool ClusterRouter::follow(UserId user, const GuildId& guild) {
  if (!guilds_[user].insert(guild).second) return false;
  if (++local_members_[guild] > 1) return false;
  bus_.subscribe(topic::guild(guild));
  return true;
}

void ClusterRouter::unfollow(UserId user, const GuildId& guild) {
  if (guilds_[user].erase(guild) == 0) return;
  const auto members = local_members_.find(guild);
  if (--members->second > 0) return;
  local_members_.erase(members);
  bus_.unsubscribe(topic::guild(guild));
}

}  // namespace velto::relay
