#pragma once
#include <cstdint>

namespace velto::test_support {

// A loopback port nothing listens on just now. Another process may take it before the caller
// does, so a server started on it must be started again on another should it fail to bind.
std::uint16_t free_port();

}  // namespace velto::test_support
