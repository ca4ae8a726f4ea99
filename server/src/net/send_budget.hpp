#pragma once
#include <cstddef>
#include <set>
#include <unordered_map>
#include <utility>

namespace velto::relay {

// Bytes waiting to be sent, over every connection together. Past the budget the connection with
// the most waiting is dropped first: that is the slowest reader, and dropping it frees the most.
// Once enough has been freed the heap is handed back to the system, so a burst of slow readers
// does not leave the relay at its peak size. Used on the I/O thread only.
class SendBudget {
 public:
  class Member {
   public:
    Member() = default;
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    Member(Member&&) = delete;
    Member& operator=(Member&&) = delete;
    virtual ~Member() = default;

    // Drops the connection at once, releasing what it had waiting.
    virtual void drop_over_budget() = 0;
  };

  explicit SendBudget(std::size_t limit) : limit_(limit) {}

  // `bytes` more wait for `member`; past the budget the members with the most are dropped.
  void queue(Member& member, std::size_t bytes);
  // `bytes` of `member`'s were sent or discarded, and their memory freed.
  void release(Member& member, std::size_t bytes);
  // Whatever `member` still has waiting stops counting: it is dropped or gone.
  void forget(Member& member);

  [[nodiscard]] std::size_t waiting() const { return total_; }

 private:
  std::size_t limit_;
  std::size_t total_ = 0;
  std::size_t freed_since_trim_ = 0;
  std::unordered_map<const Member*, std::size_t> waiting_;
  std::set<std::pair<std::size_t, Member*>> by_waiting_;  // the most waiting last
};

}  // namespace velto::relay
