/*
 * Tests parse_migrate_options, which returns one of three results in a variant: MigrateOptions
 * with a source path and a target URL, ShowHelp, or an OptionsError with a message. The source
 * comes from --from or from the db key of a relay configuration file given with --config, and
 * --from takes precedence. The target must be a PostgreSQL URL.
 */
#include "net/migrate_options.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace velto::relay {
namespace {

TEST(ParseMigrateOptions, ReadsBothFlagsInEitherForm) {
  // --from takes its value from the next argument, while --to uses the --name=value form.
  const std::vector<std::string_view> arguments = {"--from", "/data/relay.db",
                                                   "--to=postgresql://relay:pw@db/velto"};
  const auto options = std::get<MigrateOptions>(parse_migrate_options(arguments));
  EXPECT_EQ(options.from, "/data/relay.db");
  EXPECT_EQ(options.to, "postgresql://relay:pw@db/velto");
  // --help wins even after other flags and without --to.
  const std::vector<std::string_view> help = {"--from", "x", "--help"};
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_migrate_options(help)));
}

TEST(ParseMigrateOptions, TakesTheDatabaseFromTheRelaysConfigurationFile) {
  const test_support::TempDir dir;
  const std::string sqlite = dir.file("sqlite.toml");
  // A valid configuration with a db key alongside another key.
  std::ofstream(sqlite) << "db = \"/var/lib/velto-relay/relay.db\"\nport = 8787\n";
  const std::string postgres = dir.file("postgres.toml");
  std::ofstream(postgres) << "store = \"postgresql://db/velto\"\n";
  const std::string broken = dir.file("broken.toml");
  // A port of 0.5 makes the file invalid even though db is present.
  std::ofstream(broken) << "db = \"x\"\nport = 0.5\n";

  const std::vector<std::string_view> configured = {"--config", sqlite, "--to", "postgres://db/velto"};
  EXPECT_EQ(std::get<MigrateOptions>(parse_migrate_options(configured)).from,
            "/var/lib/velto-relay/relay.db");
  // When both --config and --from give a source, --from is used.
  const std::vector<std::string_view> both = {"--config",         sqlite, "--from",
                                              "/backup/relay.db", "--to", "postgres://db/velto"};
  EXPECT_EQ(std::get<MigrateOptions>(parse_migrate_options(both)).from, "/backup/relay.db");

  const std::vector<std::string_view> no_db = {"--config", postgres, "--to", "postgres://db/velto"};
  // A configuration without db is an error naming the file, not a fallback to some other source.
  EXPECT_EQ(std::get<OptionsError>(parse_migrate_options(no_db)).message,
            postgres + " names no db to migrate from");
  const std::vector<std::string_view> bad = {"--config", broken, "--to", "postgres://db/velto"};
  // Errors inside the file are reported as path:line: message.
  EXPECT_EQ(std::get<OptionsError>(parse_migrate_options(bad)).message,
            broken + ":2: port must be an integer");
}

// A URL is never repeated in a message: it may hold a password.
TEST(ParseMigrateOptions, ExplainsWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // Every case must fail. For example, --from= with nothing after the = counts as a missing value,
  // just like a trailing --from, and a non-PostgreSQL URL is refused without being echoed.
  const std::vector<Case> cases = {
      {{}, "--from PATH or --config FILE is required"},
      {{"--from", "relay.db"}, "--to URL is required"},
      {{"--to", "postgres://db/velto"}, "--from PATH or --config FILE is required"},
      {{"--from"}, "--from needs a value"},
      {{"--from=", "--to", "postgres://db/velto"}, "--from needs a value"},
      {{"--from", "relay.db", "--to", "mysql://relay:secret@db/velto"},
       "--to must be a postgresql:// or postgres:// URL"},
      {{"--from", "relay.db", "--db", "other.db"}, "unknown option --db"},
  };
  for (const Case& c : cases) {
    const auto result = parse_migrate_options(c.arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << c.message;
    EXPECT_EQ(std::get<OptionsError>(result).message, c.message);
  }
}

}  // namespace
}  // namespace velto::relay
