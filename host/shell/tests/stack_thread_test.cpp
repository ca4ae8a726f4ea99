/*
 * Checks that run_on_thread_with_stack runs the work on another thread with at least the stack
 * size asked for. Whatever the work throws comes back as an exception_ptr. When the thread cannot
 * be made, the function throws system_error itself and never runs the work.
 */
#include "stack_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace velto {
namespace {

// 8 shifted left by 20 bits is 8 × 1,048,576, so 8 MiB.
constexpr std::size_t eight_mib = std::size_t{8} << 20U;

TEST(RunOnThreadWithStack, RunsOnAnotherThreadWithTheRequestedStack) {
  std::thread::id worker;
  std::size_t stack_bytes = 0;
  const std::exception_ptr failure = run_on_thread_with_stack(eight_mib, [&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack_bytes);
    pthread_attr_destroy(&attributes);
  });
  EXPECT_FALSE(failure);
  EXPECT_NE(worker, std::this_thread::get_id());
  // Compared with GE, so a reported stack larger than the one asked for still passes.
  EXPECT_GE(stack_bytes, eight_mib);
}

TEST(RunOnThreadWithStack, ReturnsWhatTheWorkThrowsInsteadOfThrowingIt) {
  const std::exception_ptr failure =
      run_on_thread_with_stack(eight_mib, [] { throw std::system_error(EAGAIN, std::generic_category()); });
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), std::system_error);
}

TEST(RunOnThreadWithStack, ThrowsWhenTheThreadCannotBeCreated) {
  // Half of SIZE_MAX is far more stack than thread creation can provide, so this call is expected
  // to throw before the work runs.
  bool ran = false;
  EXPECT_THROW(static_cast<void>(run_on_thread_with_stack(SIZE_MAX / 2, [&] { ran = true; })),
               std::system_error);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velto
