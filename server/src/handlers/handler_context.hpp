#pragma once
#include <cstdint>
#include <string>

#include "domain/ids.hpp"
#include "domain/limits.hpp"
#include "domain/presence_view.hpp"
#include "store/store.hpp"

namespace velto::relay {

// The signed-in user a request came from, and the connection it came on.
struct Caller {
  UserId id{};
  std::string username;
  ConnectionId connection{};
};

// What every handler works with. Handlers return the frames to send as data and send nothing.
struct HandlerContext {
  Store& store;
  const PresenceView& presence;
  const Caller& caller;
  const Limits& limits;
  std::int64_t now;  // seconds since the epoch
};

}  // namespace velto::relay
