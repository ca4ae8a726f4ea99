// Relay nodes of one cluster in this process, each on an I/O thread of its own as in velto-relay,
// sharing one PostgreSQL store and one Redis server that the suite starts. Clients are connections
// the test reads from its own thread; they sign in with session tokens kept in the store.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cluster/cluster_node.hpp"
#include "handlers/session_token.hpp"
#include "net/relay_runner.hpp"
#include "postgres_server.hpp"
#include "redis_server.hpp"
#include "store/pg_store.hpp"
#include "wire/request_decoder.hpp"

namespace velto::relay {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Bounds every wait in this file, both for client frames and for log lines.
constexpr auto patience = 30s;  // generous: two busy cores

using Frames = std::vector<json>;

// What a client has received, read from the test's thread.
class ClientConnection final : public Connection {
 public:
  // Runs on a node's I/O thread. The payload is parsed into JSON under the lock, and any test
  // thread blocked in wait_for is woken to recheck its condition.
  void send(const SharedFrame& frame) override {
    const std::scoped_lock lock(mutex_);
    frames_.push_back(json::parse(frame->payload()));
    arrived_.notify_all();
  }
  void close(CloseCode /*code*/) override {}

  // The frames so far once `enough` holds for them; fails the test if it does not in time.
  Frames wait_for(const std::function<bool(const Frames&)>& enough, const std::string& what) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each wake-up. On timeout ADD_FAILURE marks the test failed
    // without stopping it, and the frames received so far are still returned.
    if (!arrived_.wait_for(lock, patience, [&] { return enough(frames_); })) ADD_FAILURE() << "no " << what;
    return frames_;
  }
  // A copy is taken under the lock, so the caller can inspect it while the I/O thread keeps
  // appending.
  Frames frames() {
    const std::scoped_lock lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  Frames frames_;
};

// Keeps the frames whose "type" equals `type`, in the order they arrived.
Frames of_type(const Frames& frames, std::string_view type) {
  Frames found;
  std::copy_if(frames.begin(), frames.end(), std::back_inserter(found),
               [type](const json& frame) { return frame["type"] == type; });
  return found;
}

// How many frames of the type have this value at `field`.
std::size_t count(const Frames& frames, std::string_view type, const json::json_pointer& field,
                  const json& value) {
  const Frames typed = of_type(frames, type);
  // Frames without the field are not counted, so a typed frame of another shape cannot match.
  return static_cast<std::size_t>(std::count_if(typed.begin(), typed.end(), [&](const json& frame) {
    return frame.contains(field) && frame[field] == value;
  }));
}

// Log lines come from a node's I/O thread and are read by the test thread, so one mutex guards the
// vector. Connection events are folded into server events, and the using-declarations keep the
// base's other overloads visible beside these overrides.
class ThreadSafeLog final : public EventLog {
 public:
  using EventLog::connection_event;
  using EventLog::server_event;
  void connection_event(ConnectionId /*id*/, std::string_view event, LogLevel level) override {
    server_event(event, level);
  }
  void server_event(std::string_view event, LogLevel /*level*/) override {
    const std::scoped_lock lock(mutex_);
    lines_.emplace_back(event);
  }
  [[nodiscard]] std::size_t lines_starting(std::string_view start) {
    const std::scoped_lock lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [start](const std::string& line) { return line.starts_with(start); }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Declared ahead because Node::connect returns a Client, which is defined only after Node.
struct Client;

// One node, built as velto-relay builds it; destroying it says no goodbye, as a killed process.
class Node {
 public:
  // Members are built in declaration order: io_, work_, log_, store_, cluster_, runner_, then
  // thread_. The cluster and the runner therefore get a context, store and log that already exist,
  // and the I/O thread starts only after keep_order has been set.
  Node(const std::string& store_url, const ClusterSettings& settings)
      : store_(store_url, 2),
        cluster_(io_, store_, settings, log_),
        runner_(io_, store_, Limits{}, log_, 1, &cluster_) {
    store_.keep_order(settings.longest_order_wait);
    thread_ = std::jthread([this] { io_.run(); });
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  Node(Node&&) = delete;
  Node& operator=(Node&&) = delete;
  // stop() abandons queued handlers, and join() waits for run() to return. Only then are the
  // runner, cluster and store destroyed, with no handler still running on them.
  ~Node() {
    io_.stop();
    thread_.join();
  }

  Client connect(const json& first_frame, std::string_view answer);
  // The frame is serialised on the test thread and decoded on the I/O thread, so the runner is
  // only touched from the thread that runs io_.
  void send(ConnectionId id, const json& frame) {
    boost::asio::post(io_, [this, id, text = frame.dump()] { runner_.receive(id, decode_request(text)); });
  }
  void close(ConnectionId id) {
    boost::asio::post(io_, [this, id] { runner_.close(id); });
  }
  // Polls every 10ms until a line with this prefix appears or patience runs out. A failed ASSERT
  // returns only from this helper; the test goes on.
  void wait_for_log(std::string_view start) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (log_.lines_starting(start) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    ASSERT_GT(log_.lines_starting(start), 0U) << "no \"" << start << "\" in the log";
  }
  ThreadSafeLog& log() { return log_; }

 private:
  boost::asio::io_context io_;
  // Keeps io_.run() from returning while no handler is queued, so the I/O thread lives until the
  // destructor stops it.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(io_);
  ThreadSafeLog log_;
  PgStore store_;
  ClusterNode cluster_;
  RelayRunner runner_;
  std::jthread thread_;
};

// Holds a raw pointer to its node, so a client must not be used after that node is destroyed.
struct Client {
  Node* node;
  ConnectionId id;
  std::shared_ptr<ClientConnection> connection;

  void send(const json& frame) const { node->send(id, frame); }
  Frames wait_for(const std::function<bool(const Frames&)>& enough, const std::string& what) const {
    return connection->wait_for(enough, what);
  }
};

// The id is taken on the test thread before open is posted. open and then the first frame are
// queued behind each other, and the call blocks until a frame of type `answer` arrives or patience
// runs out.
Client Node::connect(const json& first_frame, std::string_view answer) {
  auto connection = std::make_shared<ClientConnection>();
  const ConnectionId id = runner_.next_id();
  boost::asio::post(io_, [this, id, connection] { runner_.open(id, connection, "192.0.2.1"); });
  Client client{this, id, connection};
  client.send(first_frame);
  client.wait_for([answer](const Frames& frames) { return !of_type(frames, answer).empty(); },
                  std::string(answer));
  return client;
}

json resume(const std::string& token) { return {{"type", "RESUME_SESSION"}, {"sessionToken", token}}; }
json guild_message(std::int64_t channel, const std::string& content) {
  return {{"type", "SEND_GUILD_MSG"}, {"channelId", channel}, {"content", content}};
}
const json::json_pointer guild_content("/message/content");
const json::json_pointer direct_content("/content");

class ClusterTest : public ::testing::Test {
 protected:
  struct Account {
    UserRef user;
    std::string token;  // a session of the account, as from an earlier sign-in
  };

  // Each test gets a new database on the shared PostgreSQL server. libsodium is initialised before
  // account() hashes any password.
  ClusterTest() : store_url_(postgres().url(postgres().new_database())), seed_(store_url_, 1) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  }

  static test_support::PostgresServer& postgres() { return test_support::shared_postgres(); }

  // Short timings, such as a one-second node expiry, keep the waits in these tests well inside
  // patience; the presence test relies on the expiry to see a killed node's users go offline.
  ClusterSettings settings(const std::string& node_id) const {
    ClusterSettings settings;
    settings.bus = {"127.0.0.1", redis_.port()};
    settings.node_id = node_id;
    settings.node_expiry = 1s;
    settings.reply_timeout = 1s;
    settings.longest_retry = 200ms;
    return settings;
  }
  std::unique_ptr<Node> start(const std::string& node_id) {
    return std::make_unique<Node>(store_url_, settings(node_id));
  }

  Account account(const std::string& name) {
    // The minimum libsodium limits keep account creation fast. The password is "pw-" followed by
    // the name, which the LOGIN in the first test sends.
    const PasswordHasher cheap({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    const auto id = seed_.create_user({.username = name,
                                       .password_hash = cheap.hash("pw-" + name),
                                       .public_key = "",
                                       .encrypted_private_key = "",
                                       .key_nonce = ""});
    // The session is written straight to the store under its hash, stamped with the current Unix
    // time in seconds; the account keeps the token text a client would present.
    const SessionToken token = new_session_token();
    seed_.add_session(
        token.hash, id.value(),
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return {{id.value(), name}, token.text};
  }
  static Client sign_in(Node& node, const Account& account) {
    return node.connect(resume(account.token), "SESSION_RESUMED");
  }
  // A guild of `owner` with `members`; the id of its channel.
  std::int64_t guild(const GuildId& id, const Account& owner, const std::vector<Account>& members) {
    seed_.create_guild(id, "Home", owner.user.id, "general");
    for (const Account& member : members) seed_.add_member(id, member.user.id, Rank::member);
    // A new guild is created with the single "general" channel, so its first channel is the only
    // one.
    return raw(seed_.guild(id).value().channels.at(0).id);
  }

  test_support::RedisServer redis_;
  const std::string store_url_;
  PgStore seed_;  // for setting up and reading what is kept, from the test's thread
};

// Once a node's last message has reached every reader, so has everything the nodes published
// before it: Redis hands each subscriber what it publishes in the order it took it.
TEST_F(ClusterTest, FramesReachEveryConnectionOfTheirUsersOnEveryNodeExactlyOnce) {
  const Account alice = account("alice");
  const Account bob = account("bob");
  const Account carol = account("carol");
  const Account dave = account("dave");
  const Account erin = account("erin");
  const GuildId club = "ClubClub-0123456789";
  const std::int64_t home = guild("HomeHome-0123456789", alice, {bob, carol});
  const std::int64_t club_channel = guild(club, erin, {});
  const auto a = start("node-a");
  const auto b = start("node-b");

  // A session token from a sign-in on one node signs a connection in on the other.
  const Client alice_a =
      a->connect({{"type", "LOGIN"}, {"username", "alice"}, {"password", "pw-alice"}}, "LOGIN_SUCCESS");
  // The token comes from the sign-in on node a and is resumed on node b, which shares the store.
  const std::string token = of_type(alice_a.connection->frames(), "LOGIN_SUCCESS").at(0)["sessionToken"];
  const Client alice_b = b->connect(resume(token), "SESSION_RESUMED");
  const Client bob_a = sign_in(*a, bob);
  const Client bob_b = sign_in(*b, bob);
  const Client carol_b = sign_in(*b, carol);
  const Client dave_b = sign_in(*b, dave);  // b follows no guild of erin's until dave joins one
  const Client erin_a = sign_in(*a, erin);

  alice_a.send({{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "direct"}});
  alice_a.send(guild_message(home, "to the guild"));
  // The invite code sent is the first eight characters of the club's id.
  dave_b.send({{"type", "JOIN_GUILD"}, {"inviteCode", club.substr(0, 8)}});
  dave_b.wait_for([](const Frames& f) { return !of_type(f, "GUILD_CREATED").empty(); }, "the joined guild");
  // Dave's reply arriving shows his membership took effect. Erin waits for his join to reach her
  // on node a, so the welcome is sent only after that.
  erin_a.wait_for([](const Frames& f) { return !of_type(f, "MEMBER_JOINED").empty(); }, "dave joining");
  erin_a.send(guild_message(club_channel, "welcome"));
  alice_a.send(guild_message(home, "last"));

  struct Expected {
    std::string name;
    const Client& client;
    std::size_t direct, to_guild, last, welcome;
  };
  // Senders never get their own guild frames (alice_a, erin_a). The direct message reaches both of
  // bob's connections but is not echoed to alice. Dave sees only the club's welcome.
  const std::vector<Expected> expected = {
      {"alice's sending connection", alice_a, 0, 0, 0, 0},
      {"alice on the other node", alice_b, 0, 1, 1, 0},
      {"bob on a", bob_a, 1, 1, 1, 0},
      {"bob on b", bob_b, 1, 1, 1, 0},
      {"carol", carol_b, 0, 1, 1, 0},
      {"dave, in the club", dave_b, 0, 0, 0, 1},
      {"erin, who sent the welcome", erin_a, 0, 0, 0, 0},
  };
  // One reader per node paces the check. After "last" has reached each of them, the counts below
  // are taken on snapshots, and any duplicate or missing frame shows as a count other than the
  // expected one.
  for (const Client* paces : {&bob_a, &carol_b}) {
    paces->wait_for([](const Frames& f) { return count(f, "NEW_GUILD_MSG", guild_content, "last") > 0; },
                    "last");
  }
  for (const Expected& e : expected) {
    const Frames frames = e.client.connection->frames();
    EXPECT_EQ(count(frames, "NEW_MSG", direct_content, "direct"), e.direct) << e.name;
    EXPECT_EQ(count(frames, "NEW_GUILD_MSG", guild_content, "to the guild"), e.to_guild) << e.name;
    EXPECT_EQ(count(frames, "NEW_GUILD_MSG", guild_content, "last"), e.last) << e.name;
    EXPECT_EQ(count(frames, "NEW_GUILD_MSG", guild_content, "welcome"), e.welcome) << e.name;
  }
}

TEST_F(ClusterTest, ConcurrentSendersOnTwoNodesAreSeenByEveryReaderInHistoryOrder) {
  const Account ann = account("ann");
  const Account ben = account("ben");
  const Account reader = account("reader");
  const std::int64_t channel = guild("Channel1-0123456789", ann, {ben, reader});
  const auto a = start("node-a");
  const auto b = start("node-b");
  const Client ann_a = sign_in(*a, ann);
  const Client ben_b = sign_in(*b, ben);
  const std::vector<Client> readers = {sign_in(*a, reader), sign_in(*b, reader)};

  // 40 messages per sender, 80 in all, are sent interleaved from two nodes without waiting, so the
  // nodes publish concurrently.
  constexpr std::size_t each = 40;
  for (std::size_t i = 0; i < each; ++i) {
    ann_a.send(guild_message(channel, "ann " + std::to_string(i)));
    ben_b.send(guild_message(channel, "ben " + std::to_string(i)));
  }
  std::vector<Frames> seen_by;
  for (const Client& client : readers) {
    seen_by.push_back(client.wait_for(
        [](const Frames& f) { return of_type(f, "NEW_GUILD_MSG").size() >= 2 * each; }, "every message"));
  }
  std::vector<json> history;
  // The order in which the store lists the channel's 80 messages is the reference; each reader, on
  // either node, must have seen the ids in exactly that order.
  for (const auto& message : seed_.channel_messages(ChannelId{channel}, 2 * each, std::nullopt)) {
    history.push_back(raw(message.id));
  }
  ASSERT_EQ(history.size(), 2 * each);
  for (const Frames& frames : seen_by) {
    std::vector<json> seen;
    for (const json& frame : of_type(frames, "NEW_GUILD_MSG")) seen.push_back(frame["message"]["id"]);
    EXPECT_EQ(seen, history);
  }
}

TEST_F(ClusterTest, PresenceFollowsUsersAcrossNodesAndAKilledNodesUsersGoOffline) {
  const Account alice = account("alice");
  const Account bob = account("bob");
  seed_.add_friendship(alice.user.id, bob.user.id);
  const auto a = start("node-a");
  auto b = start("node-b");
  const Client bob_a = sign_in(*a, bob);
  // The number of presence frames about alice that bob has already checked; each call waits for
  // one more and checks the type of the newest.
  std::size_t heard = 0;
  // Waits for the next presence frame bob hears of alice, which must say `type`.
  const auto bob_hears = [&](std::string_view type) {
    const Frames frames = bob_a.wait_for(
        [&](const Frames& f) {
          return count(f, "FRIEND_ONLINE", json::json_pointer("/username"), "alice") +
                     count(f, "FRIEND_OFFLINE", json::json_pointer("/username"), "alice") >
                 heard;
        },
        std::string(type));
    Frames presence;
    for (const json& frame : frames) {
      // Every presence frame is collected without filtering on the name; bob has only alice as a
      // friend here.
      if (frame["type"] == "FRIEND_ONLINE" || frame["type"] == "FRIEND_OFFLINE") presence.push_back(frame);
    }
    EXPECT_EQ(presence.at(heard)["type"], type);
    ++heard;
  };

  const Client alice_b = sign_in(*b, alice);
  bob_hears("FRIEND_ONLINE");
  bob_a.send({{"type", "FETCH_FRIENDS"}});
  const Frames lists =
      bob_a.wait_for([](const Frames& f) { return !of_type(f, "FRIENDS_LIST").empty(); }, "friends list");
  EXPECT_EQ(of_type(lists, "FRIENDS_LIST").at(0)["friends"],
            json::parse(R"([{"username":"alice","online":true}])"));

  // Destroying node b sends no goodbye; alice goes offline only once b's one-second heartbeat
  // expiry passes.
  b.reset();  // killed: its heartbeat expires
  bob_hears("FRIEND_OFFLINE");
  const Client alice_a = sign_in(*a, alice);  // back on another node
  bob_hears("FRIEND_ONLINE");
  // Closing alice's last connection takes her offline at once, with no expiry involved.
  a->close(alice_a.id);
  bob_hears("FRIEND_OFFLINE");

  // A node killed and started again at once under its name clears what it held, long before its
  // heartbeat could have expired.
  ClusterSettings slow = settings("node-b");
  // 600 seconds is far beyond patience, so the offline heard at the end can only come from the
  // restarted node clearing what its name held.
  slow.node_expiry = 600s;
  b = std::make_unique<Node>(store_url_, slow);
  // The returned client is dropped, but alice's connection stays open on this node until the node
  // itself is replaced.
  sign_in(*b, alice);
  bob_hears("FRIEND_ONLINE");
  // make_unique builds the new node while the old one still runs; the assignment then destroys the
  // old one. The restart under the same name is what takes alice offline.
  b = std::make_unique<Node>(store_url_, slow);
  bob_hears("FRIEND_OFFLINE");
}

TEST_F(ClusterTest, WithoutRedisEachNodeServesItsOwnUsersAndAcrossNodesResumesAfter) {
  const Account alice = account("alice");
  const Account bob = account("bob");
  const Account carol = account("carol");
  const std::int64_t channel = guild("Outages1-0123456789", alice, {bob, carol});
  const auto a = start("node-a");
  const auto b = start("node-b");
  // Both nodes must reach the bus before the test stops it, so "bus lost" below follows a real
  // connection.
  a->wait_for_log("bus up");
  b->wait_for_log("bus up");
  const Client alice_a = sign_in(*a, alice);
  const Client bob_a = sign_in(*a, bob);
  const Client carol_b = sign_in(*b, carol);

  redis_.stop();
  a->wait_for_log("bus lost");
  b->wait_for_log("bus lost");
  // With Redis down, node a still delivers alice's direct and guild messages to bob, who is
  // connected to the same node.
  alice_a.send({{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "direct"}});
  alice_a.send(guild_message(channel, "while down"));
  bob_a.wait_for([](const Frames& f) { return count(f, "NEW_MSG", direct_content, "direct") == 1; },
                 "direct");
  bob_a.wait_for([](const Frames& f) { return count(f, "NEW_GUILD_MSG", guild_content, "while down") == 1; },
                 "guild message while down");

  redis_.start();
  a->wait_for_log("bus back");
  b->wait_for_log("bus back");
  alice_a.send(guild_message(channel, "after"));
  carol_b.wait_for([](const Frames& f) { return count(f, "NEW_GUILD_MSG", guild_content, "after") == 1; },
                   "guild message after");
  // Carol never got "while down" live, yet the store kept it, so her history request returns it
  // before "after".
  carol_b.send({{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", channel}});
  const Frames frames =
      carol_b.wait_for([](const Frames& f) { return !of_type(f, "CHANNEL_HISTORY").empty(); }, "history");
  const json history = of_type(frames, "CHANNEL_HISTORY").at(0);
  std::vector<std::string> kept;
  for (const json& message : history["messages"]) kept.push_back(message["content"]);
  EXPECT_EQ(kept, (std::vector<std::string>{"while down", "after"}));
  EXPECT_EQ(count(carol_b.connection->frames(), "NEW_GUILD_MSG", guild_content, "while down"), 0U);
  // Exactly one "bus lost" and one "bus back" line per node shows that each outage was reported
  // once, not repeatedly.
  for (Node* node : {a.get(), b.get()}) {
    EXPECT_EQ(node->log().lines_starting("bus lost"), 1U);
    EXPECT_EQ(node->log().lines_starting("bus back"), 1U);
  }
}

}  // namespace
}  // namespace velto::relay
