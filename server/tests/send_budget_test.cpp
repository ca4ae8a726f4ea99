#include "net/send_budget.hpp"

#include <gtest/gtest.h>

namespace velto::relay {
namespace {

// A connection that, dropped, forgets what it had waiting, as a session does.
class Reader final : public SendBudget::Member {
 public:
  explicit Reader(SendBudget& budget) : budget_(budget) {}

  void drop_over_budget() override {
    dropped_ = true;
    budget_.forget(*this);
  }
  [[nodiscard]] bool dropped() const { return dropped_; }

 private:
  SendBudget& budget_;
  bool dropped_ = false;
};

TEST(SendBudget, PastTheBudgetDropsTheReadersWithTheMostWaitingFirst) {
  SendBudget budget(100);
  Reader fast(budget);
  Reader slow(budget);
  Reader slowest(budget);
  budget.queue(fast, 10);
  budget.queue(slow, 30);
  budget.queue(slowest, 50);
  budget.release(fast, 10);  // sent: it no longer counts
  budget.queue(fast, 15);
  EXPECT_EQ(budget.waiting(), 95U);
  EXPECT_FALSE(slowest.dropped());

  budget.queue(fast, 10);  // 105: the one with the most waiting goes, though another went over
  EXPECT_TRUE(slowest.dropped());
  EXPECT_FALSE(slow.dropped() || fast.dropped());
  EXPECT_EQ(budget.waiting(), 55U);

  budget.queue(slow, 80);  // 135 with slow at 110: dropping slow alone is enough
  EXPECT_TRUE(slow.dropped());
  EXPECT_FALSE(fast.dropped());
  EXPECT_EQ(budget.waiting(), 25U);

  budget.release(slow, 110);  // a dropped reader's frames freed later no longer count against it
  EXPECT_EQ(budget.waiting(), 25U);
}

}  // namespace
}  // namespace velto::relay
