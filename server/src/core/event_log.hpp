#pragma once
#include <string_view>

#include "domain/ids.hpp"

namespace velto::relay {

// One line per connection event. Callers never pass passwords, keys or message contents.
class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  EventLog(EventLog&&) = delete;
  EventLog& operator=(EventLog&&) = delete;
  virtual ~EventLog() = default;

  virtual void connection_event(ConnectionId id, std::string_view event) = 0;
  virtual void server_event(std::string_view event) = 0;
};

}  // namespace velto::relay
