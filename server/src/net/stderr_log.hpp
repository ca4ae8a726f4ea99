#pragma once
#include <string_view>

#include "core/event_log.hpp"

namespace velto::relay {

// Writes each event as one timestamped line on standard error. Safe from any thread.
class StderrLog final : public EventLog {
 public:
  void connection_event(ConnectionId id, std::string_view event) override;
  void server_event(std::string_view event) override;
};

}  // namespace velto::relay
