/*
 * Runs each work item on a pool thread, then hands its continuation to back_ instead of running it
 * there.
 */
#include "net/thread_pool_offload.hpp"

#include <boost/asio/post.hpp>

namespace velto::relay {

void ThreadPoolOffload::run(std::function<void()> work, std::function<void()> done) {
  boost::asio::post(pool_, [this, work = std::move(work), done = std::move(done)]() mutable {
    work();
    back_(std::move(done));
  });
}

void ThreadPoolOffload::stop() {
  // Stopping before joining keeps join from waiting on queued work that has not started.
  pool_.stop();
  pool_.join();
}

}  // namespace velto::relay
