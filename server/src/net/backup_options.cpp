/*
 * Turns the arguments after "backup" into a source SQLite path and a destination path, and refuses
 * any route to a PostgreSQL store. An argument not starting with "-" is the destination. --db or
 * --config name the source. The config file is read through read_options_file only when no --db
 * was given, and its store and database fields then decide. Parsing returns at the first problem,
 * so --help gives ShowHelp only if nothing before it failed.
 */
#include "net/backup_options.hpp"

#include <optional>
#include <utility>

namespace velto::relay {
namespace {

// Shared by the refusal of --store on the command line and of a config file that names a store.
constexpr std::string_view use_pg_dump =
    "a PostgreSQL store is backed up with PostgreSQL's own tools, such as pg_dump";

}  // namespace

std::string backup_usage() {
  return "Usage: velto-relay backup (--db PATH | --config FILE) BACKUP\n"
         "\n"
         "Copies a relay's SQLite database into the new file BACKUP as it is at one moment, while\n"
         "the relay goes on serving, with SQLite's online backup. BACKUP is made readable by its\n"
         "owner only, and never replaces an existing file. To restore, stop the relay, put the copy\n"
         "in place of its database (owned by the relay's user, mode 0600) and start it again.\n"
         "\n"
         "  --db PATH      the relay's SQLite database (its --db)\n"
         "  --config FILE  the relay's configuration file, in place of --db: its db\n"
         "  --help         show this text\n"
         "\n"
         "A relay with a PostgreSQL --store is backed up with PostgreSQL's own tools (pg_dump).\n";
}

std::variant<BackupOptions, ShowHelp, OptionsError> parse_backup_options(
    std::span<const std::string_view> arguments) {
  BackupOptions options;
  std::optional<std::string_view> config;  // --db wins over its db
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view flag = arguments[i];
    if (flag == "--help" || flag == "-h") return ShowHelp{};
    if (!flag.starts_with("-")) {
      // A second non-flag argument is an error rather than replacing the first.
      if (!options.to.empty()) return OptionsError{"one BACKUP path only, not also " + std::string(flag)};
      options.to = flag;
      continue;
    }
    std::optional<std::string_view> value;
    // Only flags starting with "--" split at "=". "--db=relay.sqlite" gives the flag "--db" and
    // the value "relay.sqlite", while "-d=x" stays whole and is refused as unknown.
    if (const auto equals = flag.find('='); flag.starts_with("--") && equals != std::string_view::npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    }
    if (flag == "--store") return OptionsError{std::string(use_pg_dump)};
    if (flag != "--db" && flag != "--config") return OptionsError{"unknown option " + std::string(flag)};
    // Without "=", the next argument becomes the value even if it starts with "-", and i moves
    // past it.
    if (!value && i + 1 < arguments.size()) value = arguments[++i];
    // "--db=" gives an empty value and is refused just like a trailing "--db".
    if (!value || value->empty()) return OptionsError{std::string(flag) + " needs a value"};
    // A repeated --db or --config keeps the last value given.
    if (flag == "--db") {
      options.from = *value;
    } else {
      config = *value;
    }
  }
  // When --db was given, the config file is never opened, so errors in it go unreported.
  if (options.from.empty() && config) {
    auto relay = read_options_file(*config);
    if (auto* error = std::get_if<OptionsError>(&relay)) return std::move(*error);
    const Options& read = std::get<Options>(relay);
    if (!read.store.empty())
      return OptionsError{std::string(*config) + " names a store: " + std::string(use_pg_dump)};
    options.from = read.database;
    if (options.from.empty()) return OptionsError{std::string(*config) + " names no db to back up"};
  }
  if (options.from.empty()) return OptionsError{"--db PATH or --config FILE is required"};
  if (options.to.empty()) return OptionsError{"the BACKUP path is required"};
  return options;
}

}  // namespace velto::relay
