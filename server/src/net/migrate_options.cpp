/*
 * Reads the migrate subcommand's command line into a SQLite source path and a PostgreSQL target
 * URL. The source is either given with --from or taken from the db key of a relay configuration
 * file named by --config. That file is read only after the whole command line, and only when no
 * --from was given. A repeated flag keeps its last value.
 */
#include "net/migrate_options.hpp"

#include <optional>
#include <utility>

namespace velto::relay {

std::string migrate_usage() {
  return "Usage: velto-relay migrate (--from PATH | --config FILE) --to URL\n"
         "\n"
         "Copies everything a relay keeps in its SQLite file into a new PostgreSQL store, in one\n"
         "transaction, and checks each table's rows. The file is only read, so its relay may keep\n"
         "running, but what it writes after the copy starts stays behind: stop it first.\n"
         "\n"
         "  --from PATH  the relay's SQLite database (its --db)\n"
         "  --config FILE\n"
         "               the relay's configuration file, in place of --from: its db\n"
         "  --to URL     postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?PARAM=VALUE...]; a store\n"
         "               that holds anything already is refused\n"
         "  --help       show this text\n";
}

std::variant<MigrateOptions, ShowHelp, OptionsError> parse_migrate_options(
    std::span<const std::string_view> arguments) {
  MigrateOptions options;
  std::optional<std::string_view> config;  // --from wins over its db
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view flag = arguments[i];
    if (flag == "--help" || flag == "-h") return ShowHelp{};
    std::optional<std::string_view> value;
    if (const auto equals = flag.find('='); flag.starts_with("--") && equals != std::string_view::npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    }
    if (flag != "--from" && flag != "--to" && flag != "--config") {
      return OptionsError{"unknown option " + std::string(flag)};
    }
    // Without '=', the next argument is the value whatever it looks like: --from --to takes "--to"
    // as the path.
    if (!value && i + 1 < arguments.size()) value = arguments[++i];
    // Refuses both a missing value at the end of the line and an empty one, such as --from=.
    if (!value || value->empty()) return OptionsError{std::string(flag) + " needs a value"};
    if (flag == "--from") {
      options.from = *value;
    } else if (flag == "--config") {
      config = *value;
    } else if (is_store_url(*value)) {
      options.to = *value;
    } else {
      return OptionsError{"--to must be a postgresql:// or postgres:// URL"};
    }
  }
  // The file is parsed and checked as the relay itself would check it, so its own errors come back
  // unchanged. A file set up with store in place of db passes those checks but is refused just
  // below.
  if (options.from.empty() && config) {
    auto relay = read_options_file(*config);
    if (auto* error = std::get_if<OptionsError>(&relay)) return std::move(*error);
    options.from = std::get<Options>(relay).database;
    if (options.from.empty()) return OptionsError{std::string(*config) + " names no db to migrate from"};
  }
  if (options.from.empty()) return OptionsError{"--from PATH or --config FILE is required"};
  if (options.to.empty()) return OptionsError{"--to URL is required"};
  return options;
}

}  // namespace velto::relay
