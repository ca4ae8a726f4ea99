#pragma once
#include <cstdint>
#include <string_view>

#include "domain/ids.hpp"

namespace velto::relay {

// How much an event matters, numbered as syslog numbers its levels.
enum class LogLevel : std::uint8_t { error = 3, warning = 4, info = 6, debug = 7 };

// One line per connection event. Callers never pass passwords, keys or message contents.
class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  EventLog(EventLog&&) = delete;
  EventLog& operator=(EventLog&&) = delete;
  virtual ~EventLog() = default;

  virtual void connection_event(ConnectionId id, std::string_view event, LogLevel level) = 0;
  virtual void server_event(std::string_view event, LogLevel level) = 0;

  // Most events are routine.
  void connection_event(ConnectionId id, std::string_view event) {
    connection_event(id, event, LogLevel::info);
  }
  void server_event(std::string_view event) { server_event(event, LogLevel::info); }
};

}  // namespace velto::relay
