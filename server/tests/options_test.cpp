#include "net/options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velto::relay {
namespace {

TEST(ParseOptions, ReadsFlagsInEitherFormWithLoopbackByDefault) {
  const std::vector<std::string_view> minimal = {"--db", "relay.db"};
  const auto defaults = std::get<Options>(parse_options(minimal));
  EXPECT_EQ(defaults.port, 8787);
  EXPECT_EQ(defaults.bind, "127.0.0.1");
  EXPECT_EQ(defaults.database, "relay.db");
  EXPECT_FALSE(defaults.tls_certificate.has_value());

  const std::vector<std::string_view> full = {"--port=0",   "--bind",   "::1",       "--db=/data/r.db",
                                              "--tls-cert", "cert.pem", "--tls-key", "key.pem"};
  const auto options = std::get<Options>(parse_options(full));
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.bind, "::1");
  EXPECT_EQ(options.database, "/data/r.db");
  EXPECT_EQ(options.tls_certificate, "cert.pem");
  EXPECT_EQ(options.tls_key, "key.pem");

  const std::vector<std::string_view> limits = {"--db",
                                                "x",
                                                "--max-connections=500",
                                                "--max-connections-per-address",
                                                "8",
                                                "--sign-in-timeout",
                                                "2",
                                                "--max-queued-bytes-total=1000000"};
  const auto limited = std::get<Options>(parse_options(limits)).limits;
  EXPECT_EQ(limited.max_connections, 500U);
  EXPECT_EQ(limited.max_connections_per_address, 8U);
  EXPECT_EQ(limited.sign_in_timeout, std::chrono::seconds(2));
  EXPECT_EQ(limited.max_queued_bytes_total, 1000000U);

  const std::vector<std::string_view> help = {"--db", "x", "--help"};
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options(help)));
}

TEST(ParseOptions, ExplainsWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "--db PATH is required"},
      {{"--db"}, "--db needs a value"},
      {{"--db="}, "--db needs a value"},
      {{"--db", "x", "--port", "70000"}, "--port must be a number from 0 to 65535, not \"70000\""},
      {{"--db", "x", "--port", "80a"}, "--port must be a number from 0 to 65535, not \"80a\""},
      {{"--db", "x", "--bind", "localhost"}, "--bind must be an IP address, not \"localhost\""},
      {{"--db", "x", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--db", "x", "--verbose"}, "unknown option --verbose"},
      {{"relay.db"}, "unknown option relay.db"},
      {{"--db", "x", "--max-connections", "0"}, "--max-connections must be a whole number from 1, not \"0\""},
      {{"--db", "x", "--sign-in-timeout=-5"}, "--sign-in-timeout must be a whole number from 1, not \"-5\""},
  };
  for (const Case& c : cases) {
    const auto result = parse_options(c.arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << c.message;
    EXPECT_EQ(std::get<OptionsError>(result).message, c.message);
  }
}

}  // namespace
}  // namespace velto::relay
