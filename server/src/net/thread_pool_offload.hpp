#pragma once
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

#include "core/offload.hpp"

namespace velto::relay {

// Runs work on a few threads of its own and hands each continuation to `back`, which puts it on
// the relay's strand.
class ThreadPoolOffload final : public Offload {
 public:
  using Back = std::function<void(std::function<void()>)>;

  ThreadPoolOffload(std::size_t threads, Back back) : pool_(threads), back_(std::move(back)) {}

  void run(std::function<void()> work, std::function<void()> done) override;
  // Waits for the work in progress; what has not started is dropped.
  void stop();

 private:
  boost::asio::thread_pool pool_;
  Back back_;
};

}  // namespace velto::relay
