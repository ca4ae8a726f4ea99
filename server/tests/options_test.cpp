/*
 * Tests parse_options, which turns argument views into a variant holding Options, ShowHelp or
 * OptionsError, and the usage() text that documents each flag. Each test builds argument vectors
 * in both the "--flag value" and "--flag=value" forms, parses them and reads one alternative of
 * the variant. The good-input tests use std::get, which throws std::bad_variant_access and so
 * fails the test if the parse gave another alternative. The error test compares each message
 * exactly, so any change to its wording must change the expected text here. listed_in_help ties
 * each flag that is tested to its entry in the help text.
 */
#include "net/options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velto::relay {
namespace {

// Whether --help lists `flag` itself, not only a longer flag it begins.
bool listed_in_help(std::string_view flag) {
  const std::string help = usage();
  // Every match is checked, not just the first, because a flag can also appear as the start of a
  // longer one: "--max-queued-sign-ins" is found inside "--max-queued-sign-ins-per-address" too.
  for (auto at = help.find(flag); at != std::string::npos; at = help.find(flag, at + 1)) {
    const char after = help.at(at + flag.size());
    // A space or newline must follow the match for it to count as the flag itself. A following '-'
    // or '=' means a longer flag or some other text, so the search moves one character on and
    // tries again.
    if (after == ' ' || after == '\n') return true;
  }
  return false;
}

TEST(ParseOptions, ReadsFlagsInEitherFormWithLoopbackByDefault) {
  // Only the database path is given, so every other field shows its default: port 8787 and bind
  // 127.0.0.1.
  const std::vector<std::string_view> minimal = {"--db", "relay.db"};
  const auto defaults = std::get<Options>(parse_options(minimal));
  EXPECT_EQ(defaults.port, 8787);
  EXPECT_EQ(defaults.bind, "127.0.0.1");
  EXPECT_EQ(defaults.database, "relay.db");
  EXPECT_FALSE(defaults.tls_certificate.has_value());
  EXPECT_TRUE(defaults.trusted_proxies.empty());

  // Port 0 is accepted; the error cases allow 0 to 65535. Forms are mixed on purpose, with
  // "--port=0" next to "--bind ::1".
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
  // The bare "2" is read as a count of seconds.
  EXPECT_EQ(limited.sign_in_timeout, std::chrono::seconds(2));
  EXPECT_EQ(limited.max_queued_bytes_total, 1000000U);

  // --store and --db are alternatives, so with --store the database path stays empty.
  const std::vector<std::string_view> shared = {"--store", "postgres://relay:pw@db.internal/velto"};
  const auto clustered = std::get<Options>(parse_options(shared));
  EXPECT_EQ(clustered.store, "postgres://relay:pw@db.internal/velto");
  EXPECT_EQ(clustered.database, "");

  // --trusted-proxy may repeat, and each value is kept in the order given. A value may be a bare
  // address or a range with a prefix.
  const std::vector<std::string_view> proxied = {"--db", "x", "--trusted-proxy", "10.0.0.5",
                                                 "--trusted-proxy=2001:db8::/32"};
  const auto proxies = std::get<Options>(parse_options(proxied)).trusted_proxies;
  ASSERT_EQ(proxies.size(), 2U);
  EXPECT_TRUE(proxies[0].contains(boost::asio::ip::make_address("10.0.0.5")));
  // A bare address matches only itself: .5 is inside and .6 is outside.
  EXPECT_FALSE(proxies[0].contains(boost::asio::ip::make_address("10.0.0.6")));
  // The /32 range keeps only the first 32 bits, so any address under 2001:db8 matches.
  EXPECT_TRUE(proxies[1].contains(boost::asio::ip::make_address("2001:db8:1::9")));
  EXPECT_TRUE(listed_in_help("--trusted-proxy"));

  // --help wins even after valid flags and yields ShowHelp rather than Options.
  const std::vector<std::string_view> help = {"--db", "x", "--help"};
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options(help)));
}

// Every value differs from its default and from the others, so a flag setting the wrong field shows.
TEST(ParseOptions, EachLimitFlagSetsItsOwnFieldAndIsListedInHelp) {
  // field is a plain function pointer. The captureless lambdas below convert to it, and each reads
  // one Limits member as a size_t so all the cases compare the same way.
  struct Case {
    std::string_view flag;
    std::size_t value;
    std::size_t (*field)(const Limits&);
  };
  // --password-jobs-for-sign-ins gets 60, not a prime, because it must stay below --password-jobs
  // (61). Otherwise the whole parse fails with the error tested in ExplainsWhatIsWrong.
  const std::vector<Case> cases = {
      {"--max-channels-per-guild", 3, [](const Limits& l) { return l.max_channels_per_guild; }},
      {"--max-categories-per-guild", 5, [](const Limits& l) { return l.max_categories_per_guild; }},
      {"--max-roles-per-guild", 7, [](const Limits& l) { return l.max_roles_per_guild; }},
      {"--max-members-per-guild", 11, [](const Limits& l) { return l.max_members_per_guild; }},
      {"--max-guilds-per-user", 13, [](const Limits& l) { return l.max_guilds_joined_per_user; }},
      {"--max-guilds-created-per-user", 17, [](const Limits& l) { return l.max_guilds_created_per_user; }},
      {"--max-stored-bytes-per-user", 19, [](const Limits& l) { return l.max_stored_bytes_per_user; }},
      {"--messages-per-window", 23, [](const Limits& l) { return l.messages_per_window; }},
      {"--message-window", 29,
       [](const Limits& l) { return static_cast<std::size_t>(l.message_window.count()); }},
      {"--registrations-per-address", 31,
       [](const Limits& l) { return static_cast<std::size_t>(l.registrations_per_address); }},
      {"--registration-refill-per-address", 37,
       [](const Limits& l) { return static_cast<std::size_t>(l.registration_refill_per_address.count()); }},
      {"--registrations-total", 41,
       [](const Limits& l) { return static_cast<std::size_t>(l.registrations_total); }},
      {"--registration-refill-total", 43,
       [](const Limits& l) { return static_cast<std::size_t>(l.registration_refill_total.count()); }},
      {"--max-queued-registrations-per-address", 47,
       [](const Limits& l) { return l.max_queued_registrations_per_address; }},
      {"--max-queued-registrations", 53, [](const Limits& l) { return l.max_queued_registrations; }},
      {"--max-queued-bytes", 59, [](const Limits& l) { return l.max_queued_bytes; }},
      {"--password-jobs", 61, [](const Limits& l) { return l.max_password_jobs; }},
      {"--password-jobs-for-sign-ins", 60, [](const Limits& l) { return l.password_jobs_for_sign_ins; }},
      {"--registration-jobs-per-address", 67,
       [](const Limits& l) { return l.max_registration_jobs_per_address; }},
      {"--store-connections", 71, [](const Limits& l) { return l.store_connections; }},
      {"--max-queued-sign-ins-per-address", 73,
       [](const Limits& l) { return l.max_queued_sign_ins_per_address; }},
      {"--max-queued-sign-ins", 79, [](const Limits& l) { return l.max_queued_sign_ins; }},
      {"--sign-in-jobs-per-address", 83, [](const Limits& l) { return l.max_sign_in_jobs_per_address; }},
      {"--reply-bytes-per-request", 89, [](const Limits& l) { return l.reply_bytes_per_request; }},
  };
  // "--db x" meets the rule that one of --db and --store is required, so only the limit flags are
  // under test.
  std::vector<std::string> arguments = {"--db", "x"};
  // Every flag goes into one argument list in the "=" form, for example
  // "--max-channels-per-guild=3".
  for (const Case& c : cases) arguments.push_back(std::string(c.flag) + "=" + std::to_string(c.value));
  // The views point into arguments, so arguments must outlive the parse.
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const auto parsed = parse_options(views);
  // This assertion comes first so that std::get below cannot throw.
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  const Limits& limits = std::get<Options>(parsed).limits;
  for (const Case& c : cases) {
    // The flag name is streamed into any failure so the broken case is named.
    EXPECT_EQ(c.field(limits), c.value) << c.flag;
    EXPECT_TRUE(listed_in_help(c.flag)) << c.flag;
  }
}

TEST(ParseOptions, ANodeOfAClusterTakesItsBusItsNameAndItsExpiry) {
  struct Case {
    std::vector<std::string_view> arguments;
    BusAddress bus;
    std::string node_id;  // empty: main names it after the host and port
    std::chrono::milliseconds node_expiry;
  };
  // The cases cover an IPv4 host with an explicit port, a bracketed IPv6 host with no port, and a
  // host name. Without a port the bus defaults to 6379. Without --node-expiry the expiry is 10
  // seconds, and "--node-expiry 3" gives 3 seconds.
  const std::vector<Case> cases = {
      {{"--store", "postgresql://db/velto", "--bus", "redis://10.0.0.5:6380", "--node-id", "relay-1.eu:8787"},
       {"10.0.0.5", 6380},
       "relay-1.eu:8787",
       std::chrono::seconds(10)},
      {{"--store", "postgresql://db/velto", "--bus=redis://[::1]", "--node-expiry", "3"},
       {"::1", 6379},
       "",
       std::chrono::seconds(3)},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache.internal"},
       {"cache.internal", 6379},
       "",
       std::chrono::seconds(10)},
  };
  for (const Case& c : cases) {
    const auto cluster = std::get<Options>(parse_options(c.arguments)).cluster;
    // The fourth argument labels the case if cluster is missing.
    ASSERT_TRUE(cluster.has_value()) << c.arguments.at(3);
    EXPECT_EQ(cluster->bus.host, c.bus.host);
    EXPECT_EQ(cluster->bus.port, c.bus.port);
    EXPECT_EQ(cluster->node_id, c.node_id);
    EXPECT_EQ(cluster->node_expiry, c.node_expiry);
  }
  // --store without --bus gives no cluster settings at all.
  const std::vector<std::string_view> alone = {"--store", "postgresql://db/velto"};
  EXPECT_FALSE(std::get<Options>(parse_options(alone)).cluster.has_value());
  for (const std::string_view flag : {"--bus", "--node-id", "--node-expiry"}) {
    EXPECT_TRUE(listed_in_help(flag)) << flag;
  }
}

TEST(ParseOptions, ExplainsWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // These cases reject several kinds of input. "--db=" counts as a missing value, just as a bare
  // "--db" does. A non-IP name for --bind is rejected, and so is a /33 prefix, which is past the
  // 32 bits of IPv4. A positional word is reported as an unknown option. "--password-jobs 8" fails
  // while sign-in jobs is left at its default, so that default must be 8 or more. Limit values
  // must be whole numbers from 1. Zero, negative, fractional, empty and too-large inputs are all
  // turned down. The bus rules need --store, a redis URL with a nonzero port and no credentials,
  // --node-id when the port is 0, and at least 2 store connections.
  const std::vector<Case> cases = {
      {{}, "one of --db PATH and --store URL is required, not both"},
      {{"--db", "x", "--store", "postgresql://db/velto"},
       "one of --db PATH and --store URL is required, not both"},
      {{"--store", "mysql://relay:secret@db/velto"}, "--store must be a postgresql:// or postgres:// URL"},
      {{"--db"}, "--db needs a value"},
      {{"--db="}, "--db needs a value"},
      {{"--db", "x", "--port", "70000"}, "--port must be a number from 0 to 65535, not \"70000\""},
      {{"--db", "x", "--port", "80a"}, "--port must be a number from 0 to 65535, not \"80a\""},
      {{"--db", "x", "--bind", "localhost"}, "--bind must be an IP address, not \"localhost\""},
      {{"--db", "x", "--trusted-proxy", "haproxy.internal"},
       "--trusted-proxy must be an IP address with an optional /PREFIX, not \"haproxy.internal\""},
      {{"--db", "x", "--trusted-proxy", "10.0.0.0/33"},
       "--trusted-proxy must be an IP address with an optional /PREFIX, not \"10.0.0.0/33\""},
      {{"--db", "x", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--db", "x", "--verbose"}, "unknown option --verbose"},
      {{"--db", "x", "--password-jobs", "8"},
       "--password-jobs-for-sign-ins must be less than --password-jobs"},
      {{"relay.db"}, "unknown option relay.db"},
      {{"--db", "x", "--max-connections", "0"}, "--max-connections must be a whole number from 1, not \"0\""},
      {{"--db", "x", "--sign-in-timeout=-5"}, "--sign-in-timeout must be a whole number from 1, not \"-5\""},
      {{"--db", "x", "--message-window", "1.5"},
       "--message-window must be a whole number from 1, not \"1.5\""},
      {{"--db", "x", "--max-queued-registrations="},
       "--max-queued-registrations must be a whole number from 1, not \"\""},
      {{"--db", "x", "--max-stored-bytes-per-user", "99999999999999999999999"},
       "--max-stored-bytes-per-user must be a whole number from 1, not \"99999999999999999999999\""},
      {{"--db", "x", "--bus", "redis://cache"}, "--bus needs --store"},
      {{"--store", "postgresql://db/velto", "--node-id", "relay-1"}, "--node-id needs --bus"},
      {{"--store", "postgresql://db/velto", "--bus", "http://cache"},
       "--bus must be a redis://HOST[:PORT] URL"},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache:0"},
       "--bus must be a redis://HOST[:PORT] URL"},
      {{"--store", "postgresql://db/velto", "--bus", "redis://:secret@cache"},
       "--bus must be a redis://HOST[:PORT] URL"},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache", "--node-id", "relay 1"},
       "--node-id must be up to 64 letters, digits and . _ : -, not \"relay 1\""},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache", "--port", "0"},
       "--bus with --port 0 needs --node-id"},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache", "--store-connections", "1"},
       "--bus needs --store-connections of 2 or more"},
      {{"--store", "postgresql://db/velto", "--bus", "redis://cache", "--node-expiry", "0"},
       "--node-expiry must be a whole number of seconds from 1, not \"0\""},
  };
  for (const Case& c : cases) {
    const auto result = parse_options(c.arguments);
    // Asserting the alternative first keeps std::get below from throwing. The expected message
    // labels which case failed.
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << c.message;
    EXPECT_EQ(std::get<OptionsError>(result).message, c.message);
  }
}

}  // namespace
}  // namespace velto::relay
