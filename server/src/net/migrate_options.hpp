#pragma once
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/options.hpp"

namespace velto::relay {

// velto-relay migrate: from a single relay's SQLite file to a new PostgreSQL store.
struct MigrateOptions {
  std::string from;  // the SQLite file
  std::string to;    // the store's URL, which may hold a password: never shown
};

// Reads the command line after "migrate", flags as "--flag value" or "--flag=value".
std::variant<MigrateOptions, ShowHelp, OptionsError> parse_migrate_options(
    std::span<const std::string_view> arguments);
std::string migrate_usage();

}  // namespace velto::relay
