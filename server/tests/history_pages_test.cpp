// Older pages of a conversation and of a channel: walked back from the newest page to the first
// message, every message comes exactly once, in order, and the last page says nothing is older.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "relay_fixture.hpp"

namespace velto::relay {
namespace {

using testing::Client;
using testing::error_frame;
using testing::json;
using testing::RelayFixture;

// What one walk saw: the contents in the order the pages put them, and each page's size.
struct Walk {
  std::vector<std::string> contents;
  std::vector<std::size_t> page_sizes;
};

class HistoryPagesTest : public RelayFixture {
 protected:
  explicit HistoryPagesTest(Limits limits = {}) : RelayFixture(":memory:", seeding(limits)) {}

  // Histories are seeded far faster than anyone may send.
  static Limits seeding(Limits limits) {
    limits.messages_per_window = std::numeric_limits<std::size_t>::max();
    return limits;
  }

  // Asks for the newest page, then for the page before the oldest message held, until a reply
  // says nothing is older. Every reply must answer the request it follows.
  Walk walk(const Client& reader, const json& first_request, const std::function<void(const json&)>& check) {
    Walk seen;
    json request = first_request;
    for (int page = 0; page < 1000; ++page) {
      send(reader, request);
      const auto frames = reader.take();
      EXPECT_EQ(frames.size(), 1U);
      if (frames.size() != 1) break;
      const json& reply = frames[0];
      check(reply);
      EXPECT_EQ(reply.value("beforeId", json()), request.value("beforeId", json()));
      std::vector<std::string> older;
      for (const json& message : reply["messages"]) older.push_back(message["content"]);
      seen.contents.insert(seen.contents.begin(), older.begin(), older.end());
      seen.page_sizes.push_back(older.size());
      if (!reply["hasOlder"].get<bool>()) break;
      EXPECT_FALSE(older.empty());
      if (older.empty()) break;
      request["beforeId"] = reply["messages"][0]["id"];
    }
    return seen;
  }

  static std::vector<std::string> numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("message " + std::to_string(i));
    return texts;
  }
};

TEST_F(HistoryPagesTest, A1200MessageConversationWalksBackToItsFirstMessage) {
  const Client alice = signed_in("alice");
  const Client bob = signed_in("bob");
  const Client carol = signed_in("carol");
  const std::vector<std::string> sent = numbered(1200);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Client& from = i % 3 == 0 ? bob : alice;  // both ways, and another conversation in between
    send(from, {{"type", "SEND_MSG"}, {"recipient", &from == &bob ? "alice" : "bob"}, {"content", sent[i]}});
    if (i % 7 == 0) send(alice, {{"type", "SEND_MSG"}, {"recipient", "carol"}, {"content", "aside"}});
  }
  for (const Client* client : {&alice, &bob, &carol}) client->take();

  const Walk walk = this->walk(bob, {{"type", "FETCH_MSGS"}, {"withUser", "alice"}}, [](const json& reply) {
    EXPECT_EQ(reply["type"], "HISTORY");
    EXPECT_EQ(reply["withUser"], "alice");
  });
  EXPECT_EQ(walk.contents, sent);
  EXPECT_EQ(walk.page_sizes, (std::vector<std::size_t>{500, 500, 200}));
}

TEST_F(HistoryPagesTest, A1200MessageChannelWalksBackToItsFirstMessageForMembersOnly) {
  const Client alice = signed_in("alice");
  const Client dave = signed_in("dave");
  send(alice, {{"type", "CREATE_GUILD"}, {"name", "Home"}});
  const json guild = alice.take().at(0)["guild"];
  const json channel = guild["channels"][0]["id"];
  send(alice, {{"type", "CREATE_CHANNEL"},
               {"guildId", guild["id"]},
               {"name", "other"},
               {"categoryId", "text-channels"},
               {"channelType", "text"}});
  const json other = alice.take().at(0)["channel"]["id"];
  const std::vector<std::string> sent = numbered(1200);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    send(alice, {{"type", "SEND_GUILD_MSG"}, {"channelId", channel}, {"content", sent[i]}});
    if (i % 5 == 0) send(alice, {{"type", "SEND_GUILD_MSG"}, {"channelId", other}, {"content", "aside"}});
  }
  alice.take();

  const json first = {{"type", "FETCH_CHANNEL_MSGS"}, {"channelId", channel}};
  const Walk walk = this->walk(alice, first, [&](const json& reply) {
    EXPECT_EQ(reply["type"], "CHANNEL_HISTORY");
    EXPECT_EQ(reply["channelId"], channel);
  });
  EXPECT_EQ(walk.contents, sent);
  EXPECT_EQ(walk.page_sizes, (std::vector<std::size_t>{500, 500, 200}));

  json page = first;
  page["beforeId"] = 999999;
  send(dave, page);
  EXPECT_EQ(dave.take(), std::vector<json>{error_frame("Channel not found")});
}

// Four messages' worth of bytes in a page of at most five: the byte limit cuts pages short, and
// what it leaves out comes in the next page.
class SmallPagesTest : public HistoryPagesTest {
 protected:
  SmallPagesTest() : HistoryPagesTest(small_limits()) {}
  static Limits small_limits() {
    Limits limits;
    limits.history_messages = 5;
    limits.history_content_bytes = 4 * std::string("m-00").size();
    return limits;
  }
  void exchange(int count) {
    for (int i = 0; i < count; ++i) {
      send(alice, {{"type", "SEND_MSG"}, {"recipient", "bob"}, {"content", "m-" + std::to_string(10 + i)}});
    }
    bob.take();
  }
  Walk walk_from_bob() {
    return walk(bob, {{"type", "FETCH_MSGS"}, {"withUser", "alice"}}, [](const json&) {});
  }

  Client alice = signed_in("alice");
  Client bob = signed_in("bob");
};

TEST_F(SmallPagesTest, TheByteLimitShortensPagesWithoutLosingAMessage) {
  exchange(11);
  const Walk walk = walk_from_bob();
  std::vector<std::string> sent;
  for (int i = 0; i < 11; ++i) sent.push_back("m-" + std::to_string(10 + i));
  EXPECT_EQ(walk.contents, sent);
  EXPECT_EQ(walk.page_sizes, (std::vector<std::size_t>{4, 4, 3}));
}

TEST_F(SmallPagesTest, SaysOlderMessagesExistExactlyWhenTheyDo) {
  struct Case {
    int messages;
    std::string content;
    std::vector<std::size_t> pages;
  };
  // One byte each: only the count of five cuts. Four bytes each: the byte limit cuts at four.
  const std::vector<Case> cases = {{0, "a", {0}},    {5, "a", {5}},       {6, "a", {5, 1}},
                                   {4, "abcd", {4}}, {5, "abcd", {4, 1}}, {9, "abcd", {4, 4, 1}}};
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    const std::string writer_name = "writer" + std::to_string(n);
    const std::string reader_name = "reader" + std::to_string(n);
    const Client writer = signed_in(writer_name);
    const Client reader = signed_in(reader_name);
    for (int i = 0; i < c.messages; ++i) {
      send(writer, {{"type", "SEND_MSG"}, {"recipient", reader_name}, {"content", c.content}});
    }
    reader.take();
    const Walk walk =
        this->walk(reader, {{"type", "FETCH_MSGS"}, {"withUser", writer_name}}, [](const json&) {});
    EXPECT_EQ(walk.page_sizes, c.pages);
    EXPECT_EQ(walk.contents.size(), static_cast<std::size_t>(c.messages));
  }
}

TEST_F(SmallPagesTest, APageBeforeAnyIdHoldsOnlyOlderMessagesAndEchoesTheId) {
  exchange(3);
  send(bob, {{"type", "FETCH_MSGS"}, {"withUser", "alice"}});
  const json newest = bob.take().at(0);
  const json middle = newest["messages"][1]["id"];
  send(bob, {{"type", "FETCH_MSGS"}, {"withUser", "alice"}, {"beforeId", middle}});
  const json page = bob.take().at(0);
  EXPECT_EQ(page["beforeId"], middle);
  EXPECT_EQ(page["hasOlder"], false);
  EXPECT_EQ(page["messages"], json::array({newest["messages"][0]}));
  send(bob, {{"type", "FETCH_MSGS"}, {"withUser", "nobody"}, {"beforeId", middle}});
  EXPECT_EQ(bob.take(), (std::vector<json>{{{"type", "HISTORY"},
                                            {"withUser", "nobody"},
                                            {"hasOlder", false},
                                            {"beforeId", middle},
                                            {"messages", json::array()}}}));
}

}  // namespace
}  // namespace velto::relay
