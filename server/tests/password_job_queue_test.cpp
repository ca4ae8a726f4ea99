/*
 * Runs PasswordJobQueue through scripted steps and checks how many jobs are running at the end. A
 * step can push a job for a connection and address, ask next_eligible which job starts, report a
 * job finished for an address, or drop a connection. The bounds limit running jobs per address,
 * waiting jobs per address and waiting jobs in all.
 */
#include "core/password_job_queue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/overloaded.hpp"

namespace velto::relay {
namespace {

// Steps of a case: what is done to the queue and what it must answer.
struct Push {
  std::uint64_t id;
  std::string address;
  // A step expects acceptance unless it is marked refused.
  bool accepted = true;
};
struct Next {
  std::optional<std::uint64_t> id;  // none: nothing may start
};
struct Finish {
  std::string address;
};
struct Drop {
  std::uint64_t id;
};
using Step = std::variant<Push, Next, Finish, Drop>;
// A named false so that refused pushes read plainly in the cases.
constexpr bool refused = false;

struct Case {
  std::string what;
  // Case two shows that the first bound is per address. With it at 1, one address cannot start a
  // second job until its first finishes.
  PasswordJobQueue::Bounds bounds;  // running, then waiting per address, then waiting in all
  std::vector<Step> steps;
  std::size_t running_after;
};

TEST(PasswordJobQueue, ServesAddressesInTurnWithinTheirBounds) {
  // Case one pushes a,a,a,b,c,b, which must start in the order 1,4,5,2,6,3. Each round takes one
  // job from each address, in the order the addresses first sent. In case three a third job from a
  // passes the 2 per address. b's job fills the 3 in all, so c is refused until job 1 starts. In
  // case four, dropping the unknown id 99 changes nothing.
  const std::vector<Case> cases = {
      {"addresses take turns, each in the order it sent",
       {10, 10, 10},
       {Push{1, "a"}, Push{2, "a"}, Push{3, "a"}, Push{4, "b"}, Push{5, "c"}, Push{6, "b"}, Next{1}, Next{4},
        Next{5}, Next{2}, Next{6}, Next{3}, Next{}},
       6},
      {"an address at its running cap waits while others go, until one of its own finishes",
       {1, 10, 10},
       {Push{1, "a"}, Push{2, "a"}, Push{3, "b"}, Next{1}, Next{3}, Next{}, Finish{"b"}, Next{}, Finish{"a"},
        Next{2}},
       1},
      {"past the bound per address or in all a job is refused and nothing kept",
       {1, 2, 3},
       {Push{1, "a"}, Push{2, "a"}, Push{3, "a", refused}, Push{4, "b"}, Push{5, "c", refused}, Next{1},
        Push{5, "c"}, Push{6, "b", refused}, Next{4}, Next{5}, Next{}, Finish{"a"}, Next{2}, Next{}},
       3},
      {"a dropped connection leaves the queue and frees its room",
       {1, 1, 2},
       {Push{1, "a"}, Push{2, "b"}, Push{3, "b", refused}, Drop{2}, Drop{99}, Push{3, "b"}, Next{1}, Next{3},
        Next{}},
       2},
      {"dropping a connection whose job runs keeps it counted until it finishes",
       {1, 10, 10},
       {Push{1, "a"}, Next{1}, Drop{1}, Push{2, "a"}, Next{}, Finish{"a"}, Next{2}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PasswordJobQueue queue(c.bounds);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      std::visit(Overloaded{
                     [&](const Push& push) {
                       EXPECT_EQ(queue.push({ConnectionId{push.id}, push.address, {}}), push.accepted);
                     },
                     [&](const Next& next) {
                       // next_eligible gives either no job or the job that now starts, and only
                       // that job's id is compared.
                       const auto started = queue.next_eligible();
                       EXPECT_EQ(
                           started ? std::optional(static_cast<std::uint64_t>(started->id)) : std::nullopt,
                           next.id);
                     },
                     [&](const Finish& finish) { queue.finished(finish.address); },
                     [&](const Drop& drop) { queue.drop_connection(ConnectionId{drop.id}); },
                 },
                 c.steps[i]);
    }
    // Running jobs are counted over all addresses. In case three one job each for a, b and c makes
    // 3.
    EXPECT_EQ(queue.running(), c.running_after);
  }
}

}  // namespace
}  // namespace velto::relay
