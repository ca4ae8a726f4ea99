#include "net/send_budget.hpp"

#include <malloc.h>

namespace velto::relay {
namespace {

// glibc keeps freed memory for reuse, and large frames raise its threshold for handing memory
// back; trimming after this much is freed, and only when little is still waiting, returns a
// burst's memory at a cost spread over megabytes sent.
constexpr std::size_t trim_after_freed = std::size_t{8} * 1024 * 1024;
constexpr std::size_t trim_below_waiting = std::size_t{1024} * 1024;

}  // namespace

void SendBudget::queue(Member& member, std::size_t bytes) {
  std::size_t& waiting = waiting_[&member];
  by_waiting_.erase({waiting, &member});
  waiting += bytes;
  by_waiting_.emplace(waiting, &member);
  total_ += bytes;
  while (total_ > limit_ && !by_waiting_.empty()) {
    Member& slowest = *by_waiting_.rbegin()->second;
    slowest.drop_over_budget();
    forget(slowest);
  }
}

void SendBudget::release(Member& member, std::size_t bytes) {
  if (const auto waiting = waiting_.find(&member); waiting != waiting_.end()) {
    by_waiting_.erase({waiting->second, &member});
    waiting->second -= bytes;
    total_ -= bytes;
    if (waiting->second == 0) {
      waiting_.erase(waiting);
    } else {
      by_waiting_.emplace(waiting->second, &member);
    }
  }
  freed_since_trim_ += bytes;
  if (freed_since_trim_ >= trim_after_freed && total_ < trim_below_waiting) {
    freed_since_trim_ = 0;
    ::malloc_trim(0);
  }
}

void SendBudget::forget(Member& member) {
  const auto waiting = waiting_.find(&member);
  if (waiting == waiting_.end()) return;
  by_waiting_.erase({waiting->second, &member});
  total_ -= waiting->second;
  waiting_.erase(waiting);
}

}  // namespace velto::relay
