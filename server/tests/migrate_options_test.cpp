#include "net/migrate_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::relay {
namespace {

TEST(ParseMigrateOptions, ReadsBothFlagsInEitherForm) {
  const std::vector<std::string_view> arguments = {"--from", "/data/relay.db",
                                                   "--to=postgresql://relay:pw@db/velto"};
  const auto options = std::get<MigrateOptions>(parse_migrate_options(arguments));
  EXPECT_EQ(options.from, "/data/relay.db");
  EXPECT_EQ(options.to, "postgresql://relay:pw@db/velto");
  const std::vector<std::string_view> help = {"--from", "x", "--help"};
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_migrate_options(help)));
}

// A URL is never repeated in a message: it may hold a password.
TEST(ParseMigrateOptions, ExplainsWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "--from PATH is required"},
      {{"--from", "relay.db"}, "--to URL is required"},
      {{"--to", "postgres://db/velto"}, "--from PATH is required"},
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
