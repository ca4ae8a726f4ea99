#pragma once
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/options.hpp"

namespace velto::relay {

// velto-relay backup: a copy of a running relay's SQLite database.
struct BackupOptions {
  std::string from;  // the relay's SQLite file
  std::string to;    // the copy, which must not exist yet
};

// Reads the command line after "backup": flags as "--flag value" or "--flag=value", and the path
// of the copy.
std::variant<BackupOptions, ShowHelp, OptionsError> parse_backup_options(
    std::span<const std::string_view> arguments);
std::string backup_usage();

}  // namespace velto::relay
