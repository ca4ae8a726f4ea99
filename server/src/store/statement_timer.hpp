#pragma once
#include <chrono>
#include <functional>

namespace velto::relay {

// Told how long each statement a store ran took, on whichever thread ran it. Empty: not timed.
using StatementTimer = std::function<void(std::chrono::nanoseconds took)>;

}  // namespace velto::relay
