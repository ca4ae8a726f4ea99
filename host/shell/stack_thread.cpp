/*
 * Runs one callable on a new pthread whose stack size the caller picks, then joins it.
 * ThreadAttributes owns the attribute object for one call, ThreadCall carries the callable in and
 * any exception out, and run_call is the thread's start routine that fills it.
 */
#include "stack_thread.hpp"

#include <pthread.h>

#include <system_error>

namespace velto {
namespace {

struct ThreadCall {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

// Catches everything so no exception leaves the start routine; the caller reads it from failure
// after the join.
void* run_call(void* argument) {
  auto* call = static_cast<ThreadCall*>(argument);
  try {
    (*call->work)();
  } catch (...) {
    call->failure = std::current_exception();
  }
  return nullptr;
}

// pthread calls return their error number instead of setting errno.
void throw_if_failed(int error) {
  if (error != 0) throw std::system_error(error, std::generic_category());
}

class ThreadAttributes {
 public:
  ThreadAttributes() { throw_if_failed(pthread_attr_init(&attributes_)); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  ThreadAttributes(ThreadAttributes&&) = delete;
  ThreadAttributes& operator=(ThreadAttributes&&) = delete;
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }

  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
};

}  // namespace

std::exception_ptr run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttributes attributes;
  throw_if_failed(pthread_attr_setstacksize(attributes.get(), stack_bytes));
  ThreadCall call{.work = &work, .failure = nullptr};
  pthread_t thread{};
  throw_if_failed(pthread_create(&thread, attributes.get(), run_call, &call));
  // call lives on this frame, so the thread must have ended before failure is read or call goes
  // out of scope.
  throw_if_failed(pthread_join(thread, nullptr));
  return call.failure;
}

}  // namespace velto
