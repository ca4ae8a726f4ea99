#pragma once
#include <functional>

namespace velto::relay {

// Runs slow work (password hashing) away from the thread that serves connections, then hands the
// continuation back to that thread.
class Offload {
 public:
  Offload() = default;
  Offload(const Offload&) = delete;
  Offload& operator=(const Offload&) = delete;
  Offload(Offload&&) = delete;
  Offload& operator=(Offload&&) = delete;
  virtual ~Offload() = default;

  // `work` runs elsewhere and must not touch the relay; `done` runs on the relay's thread after it.
  virtual void run(std::function<void()> work, std::function<void()> done) = 0;
};

}  // namespace velto::relay
