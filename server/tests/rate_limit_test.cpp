#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/token_bucket.hpp"
#include "handlers/history_budget.hpp"
#include "net/request_pacer.hpp"

namespace velto::relay {
namespace {

using std::chrono::milliseconds;
using Clock = TokenBucket::Clock;

TEST(TokenBucket, AllowsTheBurstThenPacesToTheRate) {
  const Clock::time_point start{};
  TokenBucket bucket(/*rate=*/10, /*burst=*/3, start);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bucket.take(start), Clock::duration::zero());
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(bucket.take(start)), milliseconds(100));
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(bucket.take(start)), milliseconds(200));  // owed in turn
  EXPECT_EQ(bucket.take(start + milliseconds(300)), Clock::duration::zero());
  EXPECT_FALSE(bucket.full(start + milliseconds(300)));
  EXPECT_TRUE(bucket.full(start + milliseconds(600)));
}

TEST(TokenBucket, TryTakeNeverOwes) {
  const Clock::time_point start{};
  TokenBucket bucket(/*rate=*/1, /*burst=*/2, start);
  EXPECT_TRUE(bucket.try_take(start));
  EXPECT_TRUE(bucket.try_take(start));
  EXPECT_FALSE(bucket.try_take(start));
  EXPECT_FALSE(bucket.try_take(start + milliseconds(999)));
  EXPECT_TRUE(bucket.try_take(start + milliseconds(1000)));
}

TEST(TokenBucket, AGivenBackTokenIsTakenAgainButNeverPassesTheBurst) {
  const Clock::time_point start{};
  TokenBucket bucket(/*rate=*/1, /*burst=*/1, start);
  EXPECT_TRUE(bucket.try_take(start));
  bucket.give_back(start);
  EXPECT_TRUE(bucket.try_take(start));
  bucket.give_back(start);
  bucket.give_back(start);
  EXPECT_TRUE(bucket.try_take(start));
  EXPECT_FALSE(bucket.try_take(start));
}

// Each request is read, then answered with a reply of the case's size, all at one instant: what
// the replies cost shows in how long each next read must wait, and the connection is told once
// when they first put it behind its rate.
TEST(RequestPacer, ChargesRepliesByTheirSizeOnTopOfTheRequest) {
  const Limits limits{.requests_per_second = 8, .request_burst = 8, .reply_bytes_per_request = 16384};
  struct Case {
    std::string what;
    std::size_t reply_bytes;
    std::vector<milliseconds> waits;      // before each read after the first
    std::vector<std::size_t> told_after;  // the replies, counted from 1, after which it is told
  };
  std::vector<milliseconds> past_the_burst(7, milliseconds(0));  // the burst is 8 requests
  past_the_burst.push_back(milliseconds(125));
  const std::vector<Case> cases = {
      {"a reply under one step costs nothing more", 16383, past_the_burst, {}},
      {"each whole step of a reply costs one request more",
       16384,
       {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(125), milliseconds(375),
        milliseconds(625)},
       {5}},
      {"a reply of a megabyte holds the next read for seconds", 1024 * 1024, {milliseconds(7250)}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point start{};
    RequestPacer pacer(limits, start);
    EXPECT_EQ(pacer.read(start), Clock::duration::zero());
    std::vector<std::size_t> told_after;
    std::size_t replies = 0;
    for (const milliseconds expected : c.waits) {
      if (pacer.replied(c.reply_bytes, start)) told_after.push_back(replies + 1);
      ++replies;
      EXPECT_EQ(std::chrono::duration_cast<milliseconds>(pacer.read(start)), expected);
    }
    EXPECT_EQ(told_after, c.told_after);
  }
}

struct Message {
  std::string content;
};

TEST(NewestWithin, KeepsTheNewestMessagesThatFitTheBudget) {
  struct Case {
    std::vector<std::size_t> sizes;  // oldest first
    std::size_t budget;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {{}, 10, 0}, {{3, 3, 3}, 9, 3}, {{3, 3, 3}, 8, 2}, {{3, 3, 20}, 10, 0}, {{20, 3, 3}, 10, 2},
  };
  for (const Case& c : cases) {
    std::vector<Message> messages;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      messages.push_back({std::string(c.sizes[i], 'a' + static_cast<char>(i))});
    const auto kept = newest_within(messages, c.budget);
    ASSERT_EQ(kept.size(), c.kept) << c.budget;
    if (!kept.empty()) {
      EXPECT_EQ(kept.back().content, messages.back().content);
    }
  }
}

}  // namespace
}  // namespace velto::relay
