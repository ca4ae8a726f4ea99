#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "domain/ids.hpp"

namespace velto::relay {

struct PasswordJobLoad {
  std::size_t running = 0;
  std::size_t waiting = 0;
};

// Requests waiting for a password job, one kind of them (sign-ins, or registrations). Addresses take
// turns, one request each, so an address sending many never holds back another's; both the waiting
// and the running are bounded per address, and the waiting in all, so a flood is refused rather
// than kept.
class PasswordJobQueue {
 public:
  struct Bounds {
    std::size_t running_per_address = 0;
    std::size_t waiting_per_address = 0;
    std::size_t waiting_total = 0;
  };
  struct Job {
    ConnectionId id{};
    std::string address;
    std::function<void()> start;
  };

  explicit PasswordJobQueue(Bounds bounds) : bounds_(bounds) {}

  // False, keeping nothing, when its address or the whole queue has no room.
  [[nodiscard]] bool push(Job job);
  // The next job whose address is under its running cap, addresses in turn. It counts as running
  // from then until finished() is called for its address.
  [[nodiscard]] std::optional<Job> next_eligible();
  void finished(const std::string& address);
  // Forgets what the connection has waiting; a job of it already running stays counted.
  void drop_connection(ConnectionId id);
  [[nodiscard]] std::size_t running() const { return running_; }
  [[nodiscard]] PasswordJobLoad load() const { return {running_, waiting_}; }

 private:
  struct FromAddress {
    std::deque<Job> waiting;
    std::size_t running = 0;
  };

  Bounds bounds_;
  std::unordered_map<std::string, FromAddress> addresses_;  // those with any waiting or running
  std::deque<std::string> turns_;                           // those with any waiting, next turn first
  std::size_t waiting_ = 0;
  std::size_t running_ = 0;
};

}  // namespace velto::relay
