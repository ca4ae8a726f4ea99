#pragma once
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

#include "core/event_log.hpp"

namespace velto::relay {

// Which file an open stream is, as fstat tells it.
struct StreamIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Whether `journal_stream`, systemd's JOURNAL_STREAM ("DEVICE:INODE" of the journal's socket), names
// `stream`. A service's standard error redirected elsewhere keeps the variable but not the identity.
bool names_stream(const char* journal_stream, StreamIdentity stream);

// One line of the log: for the journal, led by the level as "<N>" and with no time, which the
// journal records itself; elsewhere led by the UTC time.
std::string log_line(bool to_journal, LogLevel level, std::string_view text, std::time_t now);

// Writes each event as one line on standard error, in the journal's form when standard error is
// the journal. Safe from any thread.
class StderrLog final : public EventLog {
 public:
  StderrLog();

  using EventLog::connection_event;
  using EventLog::server_event;
  void connection_event(ConnectionId id, std::string_view event, LogLevel level) override;
  void server_event(std::string_view event, LogLevel level) override;

 private:
  void write(LogLevel level, std::string_view text) const;

  bool to_journal_;
};

}  // namespace velto::relay
