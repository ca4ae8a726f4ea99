/*
 * Tests the Hub's routing of frames using five FakeConnections. The fixture adds all five and
 * signs four of them in as three users. Each test then calls deliver, sign_in, remove,
 * signed_in_with or close_all and reads what each fake recorded. receivers and charged drain the
 * fakes through take and take_replied_bytes, so each check sees only the frames since the previous
 * one and the loop cases need no reset between them. Presence is checked through is_online and
 * through the user that remove and sign_in report when a user's last connection goes.
 */
#include "core/hub.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_connection.hpp"

namespace velto::relay {
namespace {

using testing::FakeConnection;

constexpr UserId alice{1};
constexpr UserId bob{2};
constexpr UserId carol{3};

// Builds a session hash with every byte set to n, so session(1) and session(2) differ, while equal
// n always gives equal hashes.
SessionHash session(unsigned char n) {
  SessionHash hash{};
  hash.fill(n);
  return hash;
}

// alice on connections 1 and 2 (sessions 1 and 2), bob on 3, carol on 4, and 5 open but not signed
// in.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Connection ids run from 1 to 5 and connection id maps to connections_[id - 1], which is why
    // receivers and charged turn an index back into an id by adding one.
    for (std::uint64_t id = 1; id <= 5; ++id) {
      connections_.push_back(std::make_shared<FakeConnection>());
      hub_.add(ConnectionId{id}, connections_.back(), "127.0.0.1");
    }
    // Alice signs in twice with different sessions, so tests can tell her connections apart by
    // session and keep her online after one of them closes.
    hub_.sign_in(ConnectionId{1}, {alice, "alice"}, session(1));
    hub_.sign_in(ConnectionId{2}, {alice, "alice"}, session(2));
    hub_.sign_in(ConnectionId{3}, {bob, "bob"}, session(3));
    hub_.sign_in(ConnectionId{4}, {carol, "carol"}, session(4));
  }

  // Which connections (1-based) received a frame.
  std::vector<std::uint64_t> receivers() {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      // Each frame adds one entry, so a connection that got a frame twice would show its id twice;
      // ids come out in ascending connection order.
      const auto frames = connections_[i]->take();
      for (std::size_t n = 0; n < frames.size(); ++n) ids.push_back(i + 1);
    }
    return ids;
  }
  // Which received it as a reply to their own request, which counts against their requests.
  std::vector<std::uint64_t> charged() {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      // Only the reply byte count is read, and any nonzero count marks the connection as charged.
      if (connections_[i]->take_replied_bytes() > 0) ids.push_back(i + 1);
    }
    return ids;
  }

  Hub hub_;
  std::vector<std::shared_ptr<FakeConnection>> connections_;
};

TEST_F(HubTest, DeliversToTheAudienceAndNobodyElse) {
  struct Case {
    const char* name;
    ConnectionId from;
    Audience to;
    std::vector<std::uint64_t> receivers;
    std::vector<std::uint64_t> charged;  // only a caller pays for its replies, never for fan-out
  };
  // Cases run in order against one hub. For example, ToUsers{{alice, bob}, ConnectionId{1}}
  // reaches alice's connection 2 and bob's connection 3, because connection 1 is excluded.
  const std::vector<Case> cases = {
      {"the caller only", ConnectionId{2}, ToCaller{}, {2}, {2}},
      {"a caller not signed in", ConnectionId{5}, ToCaller{}, {5}, {5}},
      {"every connection of a user", ConnectionId{3}, ToUsers{{alice}, std::nullopt}, {1, 2}, {}},
      {"several users", ConnectionId{1}, ToUsers{{bob, carol}, std::nullopt}, {3, 4}, {}},
      {"all but the sending connection", ConnectionId{1}, ToUsers{{alice, bob}, ConnectionId{1}}, {2, 3}, {}},
      {"a user named twice hears it once",
       ConnectionId{3},
       ToUsers{{bob, bob, carol}, std::nullopt},
       {3, 4},
       {}},
      {"an offline user", ConnectionId{1}, ToUsers{{UserId{99}}, std::nullopt}, {}, {}},
  };
  for (const Case& c : cases) {
    hub_.deliver(c.from, Envelope{c.to, R"({"type":"X"})"});
    EXPECT_EQ(receivers(), c.receivers) << c.name;
    EXPECT_EQ(charged(), c.charged) << c.name;
  }
}

TEST_F(HubTest, PresenceChangesOnFirstSignInAndLastClose) {
  EXPECT_TRUE(hub_.is_online(alice));
  EXPECT_EQ(hub_.remove(ConnectionId{1}), std::nullopt);  // alice still has connection 2
  EXPECT_TRUE(hub_.is_online(alice));
  const auto offline = hub_.remove(ConnectionId{2});
  ASSERT_TRUE(offline.has_value());
  EXPECT_EQ(offline->username, "alice");
  EXPECT_FALSE(hub_.is_online(alice));

  // Connection 5 signing in as alice after both of her connections closed brings her back online;
  // signing in again on the same connection does not count as coming online a second time.
  EXPECT_TRUE(hub_.sign_in(ConnectionId{5}, {alice, "alice"}, session(5)).came_online);
  EXPECT_FALSE(hub_.sign_in(ConnectionId{5}, {alice, "alice"}, session(5)).came_online);  // again
  // Closing connection 5 takes alice offline again, so remove reports her id.
  EXPECT_EQ(hub_.remove(ConnectionId{5})->id, alice);
  EXPECT_EQ(hub_.remove(ConnectionId{5}), std::nullopt);  // already gone
}

TEST_F(HubTest, SigningInAsSomeoneElseTakesTheConnectionFromTheFirstUser) {
  // Connection 3 belonged to bob, and signing it in as carol moves it to her; bob had no other
  // connection, so he is reported in went_offline.
  const Hub::SignIn change = hub_.sign_in(ConnectionId{3}, {carol, "carol"}, session(4));
  EXPECT_FALSE(change.came_online);  // carol was on connection 4 already
  ASSERT_TRUE(change.went_offline.has_value());
  EXPECT_EQ(change.went_offline->id, bob);
  EXPECT_FALSE(hub_.is_online(bob));
  // Carol is now reachable on both connections 3 and 4, so a frame to her lands on both.
  hub_.deliver(ConnectionId{1}, Envelope{ToUsers{{carol}, std::nullopt}, R"({"type":"X"})"});
  EXPECT_EQ(receivers(), (std::vector<std::uint64_t>{3, 4}));
}

TEST_F(HubTest, FindsTheConnectionsOfASessionAsTheirLatestSignInLeftThem) {
  using Ids = std::vector<ConnectionId>;
  // Reusing session 1 on connection 5 groups it with connection 1 under that session.
  hub_.sign_in(ConnectionId{5}, {alice, "alice"}, session(1));  // resumed with connection 1's token
  EXPECT_EQ(hub_.signed_in_with(session(1), alice), (Ids{ConnectionId{1}, ConnectionId{5}}));
  EXPECT_EQ(hub_.signed_in_with(session(1), bob), Ids{});       // only its own user's connections
  hub_.sign_in(ConnectionId{5}, {alice, "alice"}, session(2));  // the same user, another session
  // Re-signing connection 5 with session 2 drops it from session 1's list, because only the latest
  // sign-in of a connection counts.
  EXPECT_EQ(hub_.signed_in_with(session(1), alice), Ids{ConnectionId{1}});
  // Once connection 1 closes, nothing is left under session 1, while session 2 now holds
  // connections 2 and 5.
  hub_.remove(ConnectionId{1});
  EXPECT_EQ(hub_.signed_in_with(session(1), alice), Ids{});
  EXPECT_EQ(hub_.signed_in_with(session(2), alice), (Ids{ConnectionId{2}, ConnectionId{5}}));
}

TEST_F(HubTest, CloseAllClosesEveryConnection) {
  // Every fake, including connection 5 which never signed in, must record the going_away close
  // code.
  hub_.close_all(CloseCode::going_away);
  for (const auto& connection : connections_) EXPECT_EQ(connection->closed_with(), CloseCode::going_away);
}

}  // namespace
}  // namespace velto::relay
