#pragma once
#include <cstddef>
#include <exception>
#include <functional>

namespace velto {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it to end. Throws
// std::system_error when the thread cannot be created; what `work` throws is returned, not rethrown,
// so a caller can tell the two failures apart.
std::exception_ptr run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace velto
