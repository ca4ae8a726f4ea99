/*
 * Writes log lines to standard error. Each line starts with the level's number in angle brackets
 * when stderr is the systemd journal's stream, and with a UTC timestamp otherwise. The choice is
 * made once, at construction, by comparing stderr's device and inode with the JOURNAL_STREAM
 * variable.
 */
#include "net/stderr_log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velto::relay {
namespace {

// A whole decimal number that is all of `text`.
template <class Number>
bool reads_as(std::string_view text, Number expected) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text must be non-empty and wholly consumed, so "12x" or "" never match; "2049" reads as
  // 2049.
  return error == std::errc{} && end == text.data() + text.size() && !text.empty() && value == expected;
}

bool stderr_is_journal() {
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0) return false;
  // If the variable names another stream, as when stderr is redirected to a file, the log keeps
  // timestamped lines.
  return names_stream(std::getenv("JOURNAL_STREAM"), {status.st_dev, status.st_ino});
}

}  // namespace

bool names_stream(const char* journal_stream, StreamIdentity stream) {
  if (journal_stream == nullptr) return false;
  const std::string_view text(journal_stream);
  const auto colon = text.find(':');
  // The form is device:inode: "8:1234" matches device 8 and inode 1234.
  if (colon == std::string_view::npos) return false;
  return reads_as(text.substr(0, colon), stream.device) && reads_as(text.substr(colon + 1), stream.inode);
}

std::string log_line(bool to_journal, LogLevel level, std::string_view text, std::time_t now) {
  std::string line;
  if (to_journal) {
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> stamp{};
    // strftime returns 0 if the stamp does not fit, leaving the line without one; 32 bytes hold
    // the 21-character stamp and its trailing space.
    line.assign(stamp.data(), std::strftime(stamp.data(), stamp.size(), "%Y-%m-%dT%H:%M:%SZ ", &utc));
  }
  line.append(text).push_back('\n');
  return line;
}

StderrLog::StderrLog() : to_journal_(stderr_is_journal()) {}

void StderrLog::connection_event(ConnectionId id, std::string_view event, LogLevel level) {
  write(level, "conn=" + std::to_string(static_cast<std::uint64_t>(id)) + " " + std::string(event));
}

void StderrLog::server_event(std::string_view event, LogLevel level) { write(level, event); }

void StderrLog::write(LogLevel level, std::string_view text) const {
  const std::string line = log_line(to_journal_, level, text,
                                    std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  // One write per line, so lines from different threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace velto::relay
