/*
 * Steps a KeepAlive with a 60 s timeout through fixed instants: it checks every 30 s, pings a
 * client not heard from since the previous check, and gives up when the check after a ping finds
 * no answer.
 */
#include "net/keep_alive.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velto::relay {
namespace {

using namespace std::chrono_literals;
using Action = KeepAlive::Action;

TEST(KeepAlive, PingsAQuietClientAndGivesUpOnOneThatStaysQuiet) {
  const auto start = KeepAlive::Clock::time_point{};
  KeepAlive keep_alive(60s, start);
  // The first check falls at half of the 60 s timeout.
  EXPECT_EQ(keep_alive.next_check(), start + 30s);
  EXPECT_EQ(keep_alive.check(start + 29s), Action::none) << "nothing is due before its time";

  keep_alive.heard();
  EXPECT_EQ(keep_alive.check(start + 30s), Action::none) << "a client heard from is left alone";
  EXPECT_EQ(keep_alive.check(start + 60s), Action::ping);
  keep_alive.heard();  // its answer
  EXPECT_EQ(keep_alive.check(start + 90s), Action::none);
  EXPECT_EQ(keep_alive.check(start + 120s), Action::ping);
  EXPECT_EQ(keep_alive.check(start + 150s), Action::give_up);
}

}  // namespace
}  // namespace velto::relay
