#include "net/stderr_log.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace velto::relay {
namespace {

void write_line(std::string_view text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> stamp{};
  const std::size_t length = std::strftime(stamp.data(), stamp.size(), "%Y-%m-%dT%H:%M:%SZ ", &utc);
  std::string line(stamp.data(), length);
  line.append(text).push_back('\n');
  // One write per line, so lines from different threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void StderrLog::connection_event(ConnectionId id, std::string_view event) {
  write_line("conn=" + std::to_string(static_cast<std::uint64_t>(id)) + " " + std::string(event));
}

void StderrLog::server_event(std::string_view event) { write_line(event); }

}  // namespace velto::relay
