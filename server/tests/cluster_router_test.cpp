// The router that faces the bus, over a bus that hands every message straight back.
#include "cluster/cluster_router.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cluster/routed_frame.hpp"
#include "cluster/topics.hpp"
#include "fake_connection.hpp"
#include "relay_fixture.hpp"
#include "store/sqlite_store.hpp"

namespace velto::relay {
namespace {

using testing::FakeConnection;
using testing::RecordingLog;

// Stands in for the bus with no network. Each publish is recorded and acknowledged as sent before
// it returns. Subscriptions are a set, so subscribing twice to a topic leaves one entry. While the
// bus is up, subscription waiters are held until the test confirms them; while it is down, they
// run at once.
class FakeBus final : public Bus {
 public:
  [[nodiscard]] bool up() const override { return is_up; }
  void publish(const std::string& topic, const std::string& payload,
               std::function<void(bool)> done) override {
    published.emplace_back(topic, payload);
    // The acknowledgement runs synchronously inside publish, so whatever the router does on
    // completion has already happened when send returns.
    done(true);
  }
  void subscribe(const std::string& topic) override { topics.insert(topic); }
  void unsubscribe(const std::string& topic) override { topics.erase(topic); }
  void when_sent(std::function<void()> done) override { done(); }
  void when_subscribed(std::function<void()> done) override {
    // With the bus down there is no subscription to wait for, so the callback runs at once and a
    // held reply goes out immediately, as the bus-down test relies on.
    if (!is_up) return done();
    subscription_waiters.push_back(std::move(done));
  }
  void confirm_subscriptions() {
    // std::exchange empties the list before the callbacks run, so a callback that registers a new
    // waiter adds it to the fresh list and does not touch the one being walked.
    for (auto& done : std::exchange(subscription_waiters, {})) done();
  }

  bool is_up = true;
  std::vector<std::pair<std::string, std::string>> published;
  std::set<std::string> topics;
  std::vector<std::function<void()>> subscription_waiters;
};

// One node: its hub, its router and the connections it holds.
struct Node {
  // The router is declared after bus, log and hub, so those exist when its constructor takes bus
  // and log; reordering the fields would hand it objects not yet built.
  Node(Store& store, const std::string& id) : router(bus, store, id, log) { router.attach(hub); }

  std::shared_ptr<FakeConnection> connect(std::uint64_t id, const UserRef& user) {
    auto connection = std::make_shared<FakeConnection>();
    hub.add(ConnectionId{id}, connection, "192.0.2.1");
    hub.sign_in(ConnectionId{id}, user, SessionHash{});
    // A user is announced to the router only on their first connection to this node; alice's
    // second connection on a adds nothing to the topics.
    if (!arrived.contains(user.id)) router.user_arrived(user.id);
    arrived.insert(user.id);
    return connection;
  }

  FakeBus bus;
  RecordingLog log;
  Hub hub;
  ClusterRouter router;
  std::set<UserId> arrived;
};

// The users are created once per test in a fresh in-memory SQLite store; store_ is declared first
// so that it exists when alice_, bob_ and carol_ are initialised from it.
class ClusterRouterTest : public ::testing::Test {
 protected:
  UserRef user(const std::string& name) {
    const auto id = store_.create_user({.username = name,
                                        .password_hash = "h",
                                        .public_key = "",
                                        .encrypted_private_key = "",
                                        .key_nonce = ""});
    return {id.value(), name};
  }

  SqliteStore store_{":memory:"};
  const UserRef alice_ = user("alice");
  const UserRef bob_ = user("bob");
  const UserRef carol_ = user("carol");
  const GuildId guild_ = "GuildOne-0123456789";
};

// take() drains the connection, so each case in a loop counts only the frames that case produced.
std::size_t frames_of(FakeConnection& connection) { return connection.take().size(); }

// Traced cases. A reply publishes nothing and reaches only connection 1 on a. Users bob, carol,
// bob collapse to two topics in first-seen order. A guild is published once; on a it skips the
// sender's connection 1, yet bob_b1, also numbered 1, still gets it, so the exception applies only
// on the sending node.
TEST_F(ClusterRouterTest, PublishesOncePerTargetAndEveryNodeDeliversToItsOwnConnections) {
  Node a(store_, "node-a");
  Node b(store_, "node-b");
  // Connection numbers are each node's own: connection 1 is alice's on a and bob's on b.
  auto alice_a1 = a.connect(1, alice_);
  auto alice_a2 = a.connect(2, alice_);
  auto bob_b1 = b.connect(1, bob_);
  auto carol_b2 = b.connect(2, carol_);

  struct Case {
    std::string name;
    Envelope envelope;
    std::vector<std::string> topics;  // published by node a, in order
    std::vector<std::size_t> frames;  // then received by alice_a1, alice_a2, bob_b1, carol_b2
  };
  const std::string text = R"({"type":"X"})";
  std::vector<Case> cases = {
      {"a reply stays with its caller", reply(text), {}, {1, 0, 0, 0}},
      {"users each once",
       to_users({bob_.id, carol_.id, bob_.id}, text),
       {topic::user(bob_.id), topic::user(carol_.id)},
       {0, 0, 1, 1}},
      {"a guild once, naming its audience, but the sending connection on its own node",
       to_guild(guild_, {alice_.id, bob_.id, carol_.id}, text, ConnectionId{1}),
       {topic::guild(guild_)},
       {0, 1, 1, 1}},
  };
  for (Case& c : cases) {
    // Every case sends from connection 1 on node a, which is alice_a1.
    a.router.send(ConnectionId{1}, std::move(c.envelope));
    std::vector<std::string> topics;
    for (const auto& [topic, payload] : std::exchange(a.bus.published, {})) {
      topics.push_back(topic);
      // Each published payload is fed to both nodes, as the bus would hand it to every subscriber.
      // Node a delivers to its own connections from here, not from send; only the reply reaches a
      // connection without a publish.
      for (Node* node : {&a, &b}) node->router.received(topic, payload);
    }
    EXPECT_EQ(topics, c.topics) << c.name;
    EXPECT_EQ((std::vector<std::size_t>{frames_of(*alice_a1), frames_of(*alice_a2), frames_of(*bob_b1),
                                        frames_of(*carol_b2)}),
              c.frames)
        << c.name;
  }
}

// Steps in order, each with the topics node a follows after it.
TEST_F(ClusterRouterTest, FollowsTheTopicsOfItsUsersAndOfTheirGuilds) {
  const GuildId two_id = "GuildTwo-0123456789";
  const GuildId three_id = "GuildThree-0123456789";
  // Guild one has only alice. Two has alice and bob, beside owner carol. Three has only carol.
  // Carol never signs in, so her topic and three's appear only once bob joins three.
  store_.create_guild(guild_, "one", alice_.id, "general");
  store_.create_guild(two_id, "two", carol_.id, "general");
  store_.create_guild(three_id, "three", carol_.id, "general");
  store_.add_member(two_id, alice_.id, Rank::member);
  store_.add_member(two_id, bob_.id, Rank::member);
  Node a(store_, "node-a");
  // News of a membership change as a node publishes it, on the user's topic.
  const auto news = [&](const UserRef& user, const GuildId& guild) {
    // The news carries only a guild id, with no users, exceptions or text. The fifth step shows
    // that the router checks the store rather than trusting the news.
    a.router.received(topic::user(user.id),
                      encode({.users = {}, .except = {}, .membership_changed = guild, .text = ""}));
  };
  const std::string alice = topic::user(alice_.id);
  const std::string bob = topic::user(bob_.id);
  const std::string one = topic::guild(guild_);
  const std::string two = topic::guild(two_id);
  const std::string three = topic::guild(three_id);

  struct Step {
    std::string name;
    std::function<void()> run;
    std::set<std::string> topics;
  };
  const std::vector<Step> steps = {
      {"alice signs in", [&] { a.connect(1, alice_); }, {alice, one, two}},
      {"bob signs in", [&] { a.connect(2, bob_); }, {alice, bob, one, two}},
      {"alice leaves two, which bob still follows",
       [&] {
         store_.remove_member(two_id, alice_.id);
         news(alice_, two_id);
       },
       {alice, bob, one, two}},
      {"bob leaves two",
       [&] {
         store_.remove_member(two_id, bob_.id);
         news(bob_, two_id);
       },
       {alice, bob, one}},
      {"news of a change the store does not show changes nothing",
       [&] { news(bob_, guild_); },
       {alice, bob, one}},
      {"bob joins three",
       [&] {
         store_.add_member(three_id, bob_.id, Rank::member);
         news(bob_, three_id);
       },
       {alice, bob, one, three}},
      {"bob's last connection leaves", [&] { a.router.user_left(bob_.id); }, {alice, one}},
  };
  // The steps share node a and the store, so each expected set depends on every step before it.
  for (const Step& step : steps) {
    step.run();
    // The whole set is compared, so a leftover subscription fails a step just as a missing one
    // does.
    EXPECT_EQ(a.bus.topics, step.topics) << step.name;
  }
}

// Were the reply to go at once, its caller could prompt a member elsewhere to publish on the guild
// before this node listens there.
TEST_F(ClusterRouterTest, AReplyThatMakesTheNodeFollowANewGuildWaitsForTheSubscription) {
  store_.create_guild(guild_, "one", alice_.id, "general");
  Node a(store_, "node-a");
  auto alice_a1 = a.connect(1, alice_);
  auto bob_a2 = a.connect(2, bob_);
  const GuildId two_id = "GuildTwo-0123456789";
  // Guild two is created after alice connects, so node a does not yet follow it when the reply
  // below names it.
  store_.create_guild(two_id, "two", alice_.id, "general");

  // The reply names guild two, which node a does not follow yet. The router subscribes and holds
  // the reply until the fake bus confirms the subscription.
  a.router.send(ConnectionId{1}, changing_membership(reply(R"({"type":"GUILD_CREATED"})"), two_id));
  EXPECT_EQ(alice_a1->take().size(), 0U);
  EXPECT_TRUE(a.router.holds_replies());
  a.bus.confirm_subscriptions();
  EXPECT_EQ(alice_a1->take().size(), 1U);
  EXPECT_FALSE(a.router.holds_replies());

  // Bob joins a guild this node already follows for alice: nothing to wait for.
  store_.add_member(guild_, bob_.id, Rank::member);
  // Guild one has been followed since alice signed in, so no new subscription is needed and the
  // reply is delivered within send.
  a.router.send(ConnectionId{2}, changing_membership(reply(R"({"type":"GUILD_JOINED"})"), guild_));
  EXPECT_EQ(bob_a2->take().size(), 1U);
  EXPECT_FALSE(a.router.holds_replies());
}

TEST_F(ClusterRouterTest, WhileTheBusIsDownFramesAndMembershipsStayOnThisNode) {
  store_.create_guild(guild_, "one", alice_.id, "general");
  Node a(store_, "node-a");
  auto alice_a1 = a.connect(1, alice_);
  auto bob_a2 = a.connect(2, bob_);
  // The bus goes down only after both connections, so the topics they caused were subscribed while
  // it was up.
  a.bus.is_up = false;

  // With the bus down, none of these sends publishes. Bob receives all three frames (X, JOINED,
  // Y), and alice none, because Y excludes her sending connection 1.
  a.router.send(ConnectionId{1}, to_users({bob_.id}, R"({"type":"X"})"));
  store_.add_member(guild_, bob_.id, Rank::member);
  a.router.send(ConnectionId{2}, changing_membership(reply(R"({"type":"JOINED"})"), guild_));
  a.router.send(ConnectionId{1}, to_guild(guild_, {alice_.id, bob_.id}, R"({"type":"Y"})", ConnectionId{1}));

  EXPECT_TRUE(a.bus.published.empty());
  EXPECT_EQ(alice_a1->take().size(), 0U);
  EXPECT_EQ(bob_a2->take().size(), 3U);
  // The guild topic stays followed while the bus is down; it was subscribed when alice connected.
  EXPECT_TRUE(a.bus.topics.contains(topic::guild(guild_)));
}

}  // namespace
}  // namespace velto::relay
