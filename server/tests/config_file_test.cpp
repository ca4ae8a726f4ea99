/*
 * Checks that the relay's TOML config file and its command-line flags share one set of keys and
 * one set of checks. Every kind of key is read from a file. Command-line flags replace the file's
 * values whatever their order. A refusal names the path, the line and the key. The packaged file
 * parses, and its commented defaults match the built-in ones. help_flags scrapes the usage text so
 * that the help drives the list of flags, and the fixture writes each text to a numbered file of
 * its own in a temporary directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/options.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

// The relay's flags in its help, each with the word naming its argument ("N", "ADDRESS", ...);
// the lines of other commands (migrate, ...) and the flags that are no key left out.
std::map<std::string, std::string> help_flags() {
  // Maps each flag name to its argument word, or to an empty string if it takes none.
  std::map<std::string, std::string> flags;
  std::istringstream help(usage());
  // Group 1 is the flag's name, and group 3 the uppercase word after a space, when there is one.
  const std::regex flag_pattern("--([a-z][a-z-]*)( ([A-Z]+))?");
  const std::regex subcommand("velto-relay [a-z]+ ");
  for (std::string line; std::getline(help, line);) {
    // A line naming another command, "velto-relay <word> ", is skipped whole, so that command's
    // flags are not taken as relay keys.
    if (std::regex_search(line, subcommand)) continue;
    for (auto match = std::sregex_iterator(line.begin(), line.end(), flag_pattern);
         match != std::sregex_iterator(); ++match) {
      const std::string name = (*match)[1];
      // help and config are flags but not keys; the refusals test shows a file using either as a
      // key is refused as unknown.
      if (name == "help" || name == "config") continue;
      // A flag named in another's text has no argument there.
      std::string& argument = flags[name];
      // The first argument word found is kept. If "--port N" is followed by a bare "--port" in
      // another flag's text, the entry stays "N". A first bare mention is filled in by a later one
      // that carries a word.
      if (argument.empty()) argument = (*match)[3];
    }
  }
  return flags;
}

class ConfigFile : public ::testing::Test {
 protected:
  // Writes `text` to a file of its own and returns its path.
  std::string write(const std::string& text) {
    // The counter gives relay-1.toml, relay-2.toml and so on, so the files written earlier in a
    // test stay intact and a reported path names the text that caused the error.
    const std::string path = dir_.file("relay-" + std::to_string(++files_) + ".toml");
    std::ofstream(path) << text;
    return path;
  }

  static std::variant<Options, ShowHelp, OptionsError> parse(std::vector<std::string> arguments) {
    // The views point into `arguments`, which parse owns by value, so the strings outlive the call
    // to parse_options.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return parse_options(views);
  }

  static std::string error_of(const std::variant<Options, ShowHelp, OptionsError>& parsed) {
    const auto* error = std::get_if<OptionsError>(&parsed);
    // A placeholder stands in when parsing succeeds or shows help, so a failed comparison prints
    // something readable.
    return error == nullptr ? "(no error)" : error->message;
  }

 private:
  test_support::TempDir dir_;
  int files_ = 0;
};

TEST_F(ConfigFile, SetsEachKindOfKey) {
  const std::string path = write(R"(
db = "/var/lib/velto-relay/relay.db"
bind = "::1"
port = 9000
max-connections = 500
message-window = 5
trusted-proxy = ["10.0.0.5", "2001:db8::/32"]
tls-cert = "cert.pem"
tls-key = "key.pem"
)");
  const auto parsed = parse({"--config", path});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << error_of(parsed);
  const auto& options = std::get<Options>(parsed);
  EXPECT_EQ(options.database, "/var/lib/velto-relay/relay.db");
  EXPECT_EQ(options.bind, "::1");
  EXPECT_EQ(options.port, 9000);
  EXPECT_EQ(options.limits.max_connections, 500U);
  EXPECT_EQ(options.limits.message_window, std::chrono::seconds(5));
  ASSERT_EQ(options.trusted_proxies.size(), 2U);
  EXPECT_TRUE(options.trusted_proxies[0].contains(boost::asio::ip::make_address("10.0.0.5")));
  // The second entry is a /32 prefix, so it contains 2001:db8:7::1 as well as its base address.
  EXPECT_TRUE(options.trusted_proxies[1].contains(boost::asio::ip::make_address("2001:db8:7::1")));
  EXPECT_EQ(options.tls_certificate, "cert.pem");
  EXPECT_EQ(options.tls_key, "key.pem");

  // The file read on its own, with no command line, gives the same value.
  const auto alone = read_options_file(path);
  ASSERT_TRUE(std::holds_alternative<Options>(alone));
  EXPECT_EQ(std::get<Options>(alone).database, "/var/lib/velto-relay/relay.db");
}

TEST_F(ConfigFile, CommandLineFlagsReplaceTheirKeys) {
  const std::string path = write(R"(
db = "relay.db"
bind = "::1"
port = 9000
max-connections = 500
trusted-proxy = ["10.0.0.5", "10.0.0.6"]
)");
  // The two argument lists put --config before and after the flags and use both the "--flag=value"
  // and the "--flag value" forms; both must give the same result.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--port", "9100", "--config", path, "--trusted-proxy=10.0.0.7"},
           {"--config=" + path, "--trusted-proxy", "10.0.0.7", "--port=9100"}}) {
    const auto parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << error_of(parsed);
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.port, 9100);
    EXPECT_EQ(options.bind, "::1");
    EXPECT_EQ(options.limits.max_connections, 500U);
    // A list on the command line replaces the file's, as any other value does.
    ASSERT_EQ(options.trusted_proxies.size(), 1U);
    EXPECT_TRUE(options.trusted_proxies[0].contains(boost::asio::ip::make_address("10.0.0.7")));
  }
}

TEST_F(ConfigFile, RefusesNamingTheFileTheLineAndTheKey) {
  struct Case {
    std::string text;
    std::string message;  // after "PATH:"
  };
  const std::vector<Case> cases = {
      {"db = \"x\"\n\nverbose = true\n", "3: unknown key \"verbose\""},
      {"db = \"x\"\nhelp = true\n", "2: unknown key \"help\""},
      {"db = \"x\"\nconfig = \"other.toml\"\n", "2: unknown key \"config\""},
      {"db = \"x\"\n[limits]\nmax-connections = 5\n", "2: unknown key \"limits\""},
      {"db = \"x\"\nport = \"8787\"\n", "2: port must be an integer"},
      {"db = \"x\"\nmax-connections = 1.5\n", "2: max-connections must be an integer"},
      {"db = \"x\"\nbind = 127\n", "2: bind must be a string"},
      {"db = \"x\"\ntrusted-proxy = \"10.0.0.5\"\n", "2: trusted-proxy must be an array of strings"},
      {"db = \"x\"\ntrusted-proxy = [\"10.0.0.5\", 7]\n", "2: trusted-proxy must be an array of strings"},
      {"db = \"x\"\nport = 70000\n", "2: port must be a number from 0 to 65535, not \"70000\""},
      {"db = \"x\"\nmax-connections = 0\n", "2: max-connections must be a whole number from 1, not \"0\""},
      {"db = \"x\"\nsign-in-timeout = -5\n", "2: sign-in-timeout must be a whole number from 1, not \"-5\""},
      {"db = \"x\"\ntrusted-proxy = [\"10.0.0.5\",\n  \"10.0.0.0/33\"]\n",
       "2: trusted-proxy must be an IP address with an optional /PREFIX, not \"10.0.0.0/33\""},
      {"db = \"\"\n", "1: db needs a value"},
      // Keys are refused in the order of the file, not of their names.
      {"db = \"x\"\nport = -1\nbind = \"here\"\n", "2: port must be a number from 0 to 65535, not \"-1\""},
  };
  for (const Case& c : cases) {
    const std::string path = write(c.text);
    EXPECT_EQ(error_of(parse({"--config", path})), path + ":" + c.message) << c.text;
  }

  // What toml++ says of a syntax error is its own; the line is ours to check.
  const std::string broken = write("db = \"x\"\nport = 8787\nbind = \"::1\n");
  EXPECT_TRUE(error_of(parse({"--config", broken})).starts_with(broken + ":3: "))
      << error_of(parse({"--config", broken}));
  const std::string twice = write("db = \"x\"\nport = 1\nport = 2\n");
  EXPECT_TRUE(error_of(parse({"--config", twice})).starts_with(twice + ":3: "))
      << error_of(parse({"--config", twice}));

  EXPECT_EQ(error_of(parse({"--config", "/nonexistent/relay.toml"})),
            "cannot read /nonexistent/relay.toml: No such file or directory");
  // --config at the end with nothing after it, and --config= with an empty value, are both
  // refused.
  EXPECT_EQ(error_of(parse({"--db", "x", "--config"})), "--config needs a value");
  EXPECT_EQ(error_of(parse({"--db", "x", "--config="})), "--config needs a value");
}

// The help's flags, each with the TOML type its argument reads as: N and SECONDS are integers,
// a repeatable flag takes an array, everything else a string.
TEST_F(ConfigFile, EveryFlagOfHelpIsAKeyCheckedAsTheFlagIs) {
  const auto flags = help_flags();
  for (const auto& [name, argument] : flags) {
    // A value of the right type that no flag takes, so the flag's own check answers.
    std::string bad_value;
    std::string bad_text;
    // -1 is outside every integer flag's range, whether "from 1" or port's 0 to 65535.
    // Trusted-proxy gets an array holding an empty string; every other flag gets an empty string,
    // and its command-line form gets an empty value after "=".
    if (argument == "N" || argument == "SECONDS") {
      bad_value = "-1";
      bad_text = "-1";
    } else if (name == "trusted-proxy") {
      bad_value = "[\"\"]";
    } else {
      bad_value = "\"\"";
    }
    const std::string cli_error = error_of(parse({"--" + name + "=" + bad_text}));
    ASSERT_TRUE(cli_error.starts_with("--" + name + " ")) << cli_error;
    const std::string path = write(name + " = " + bad_value + "\n");
    // The file's error is the command-line error without its leading "--". For example,
    // "--port=-1" gives "--port must be a number from 0 to 65535, not "-1"", and "port = -1" gives
    // "PATH:1: port must be …".
    EXPECT_EQ(error_of(parse({"--config", path})), path + ":1: " + cli_error.substr(2)) << name;
  }
  // Guards the scraping itself: if the pattern matched nothing, the loop above would pass with no
  // flags checked.
  for (const char* name : {"port", "trusted-proxy", "node-expiry", "max-queued-bytes-total"}) {
    EXPECT_TRUE(flags.contains(name)) << name << " was not found in the help";
  }
}

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(ConfigFile, PackagedFileServesFromTheStateDirectory) {
  const auto parsed = parse({"--config", VELTO_PACKAGED_RELAY_CONFIG});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << error_of(parsed);
  const auto& options = std::get<Options>(parsed);
  EXPECT_EQ(options.database, "/var/lib/velto-relay/relay.db");
  EXPECT_EQ(options.bind, "127.0.0.1");
  EXPECT_EQ(options.port, 8787);
}

// Each key the packaged file shows commented, "# KEY = VALUE", holds its default: uncommented
// alone it changes nothing. Every flag of the help is named there, commented or not.
TEST_F(ConfigFile, PackagedFileNamesEveryKeyWithItsTrueDefault) {
  const std::string packaged = read_text(VELTO_PACKAGED_RELAY_CONFIG);
  const auto shipped = std::get<Options>(parse({"--config", VELTO_PACKAGED_RELAY_CONFIG}));

  const std::regex commented_key("^# ([a-z-]+) = .*$", std::regex::multiline);
  std::set<std::string> defaults;
  for (auto match = std::sregex_iterator(packaged.begin(), packaged.end(), commented_key);
       match != std::sregex_iterator(); ++match) {
    defaults.insert((*match)[1]);
    std::string text = packaged;
    // Removes the two characters "# " at the match's start, uncommenting only that one key in a
    // copy of the file.
    text.erase(static_cast<std::size_t>(match->position()), 2);
    const auto parsed = parse({"--config", write(text)});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << error_of(parsed);
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.limits, shipped.limits) << match->str();
    EXPECT_EQ(options.port, shipped.port) << match->str();
    EXPECT_EQ(options.bind, shipped.bind) << match->str();
    // Uncommenting a default must not add a proxy, since the shipped file configures none.
    EXPECT_TRUE(options.trusted_proxies.empty()) << match->str();
  }
  for (const char* name : {"max-connections", "password-jobs", "trusted-proxy"}) {
    EXPECT_TRUE(defaults.contains(name)) << name << " shows no default";
  }

  for (const auto& [name, argument] : help_flags()) {
    // A flag counts as named whether the line is uncommented or starts with "# " or "#   ".
    const std::regex named("^(# |#   )?" + name + " = ", std::regex::multiline);
    EXPECT_TRUE(std::regex_search(packaged, named)) << name << " is not in the packaged file";
  }
}

}  // namespace
}  // namespace velto::relay
