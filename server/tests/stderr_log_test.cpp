/*
 * Tests two helpers of the standard-error logger without touching the real stream. names_stream
 * decides from a "device:inode" string whether standard error is the journal's stream. log_line
 * formats one line for a level, a text and a time. The tables pin the parse down case by case and
 * fix the exact bytes of each kind of line.
 */
#include "net/stderr_log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto::relay {
namespace {

TEST(StderrLog, TakesStandardErrorForTheJournalOnlyWhenJournalStreamNamesItsDeviceAndInode) {
  const StreamIdentity stream{2049, 131074};
  struct Case {
    const char* journal_stream;
    bool journal;
  };
  // The refusals fix a strict parse: both numbers are present, there is exactly one colon, there
  // are only digits with no sign, space or trailing text, and a value too large to hold fails
  // rather than wrapping.
  const Case cases[] = {
      {"2049:131074", true},
      {nullptr, false},        // not started by systemd, or not with the journal for output
      {"2049:131075", false},  // the journal's, but standard error was redirected to a file
      {"2050:131074", false},  // the same inode on another device
      {"", false},
      {"2049", false},
      {"2049:", false},
      {":131074", false},
      {"2049:131074x", false},
      {" 2049:131074", false},
      {"2049:131074:1", false},
      {"-2049:131074", false},
      {"99999999999999999999999:131074", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_stream(c.journal_stream, stream), c.journal)
        << (c.journal_stream ? c.journal_stream : "unset");
  }
}

TEST(StderrLog, LinesForTheJournalLeadWithTheLevelAndNoTimeOthersWithTheUtcTime) {
  constexpr std::time_t now = 1700000000;
  struct Case {
    bool journal;
    LogLevel level;
    std::string line;
  };
  // The journal reads a leading <n> as the syslog priority (3 error, 4 warning, 6 info, 7 debug)
  // and stamps its own time; other lines carry an ISO 8601 UTC time and no level at all.
  const Case cases[] = {
      {true, LogLevel::error, "<3>store commit failed\n"},
      {true, LogLevel::warning, "<4>store commit failed\n"},
      {true, LogLevel::info, "<6>store commit failed\n"},
      {true, LogLevel::debug, "<7>store commit failed\n"},
      {false, LogLevel::error, "2023-11-14T22:13:20Z store commit failed\n"},
      {false, LogLevel::info, "2023-11-14T22:13:20Z store commit failed\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_line(c.journal, c.level, "store commit failed", now), c.line);
}

}  // namespace
}  // namespace velto::relay
