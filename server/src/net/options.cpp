/*
 * Turns a command line, and an optional TOML configuration file, into the relay's Options. One
 * table, flags, gives each option's name, used both as --name and as a file key, along with its
 * value kind and a setter. parse_options first collects the command line, then applies the file's
 * settings for keys the command line did not give, then the command line's own values. finish then
 * checks the rules that span several flags. Each setter refuses its value with a reason, and the
 * caller prefixes that reason with the flag's name or the file's path and line.
 */
#include "net/options.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <utility>

#include "net/config_file.hpp"

namespace velto::relay {
namespace {

// Accepts only plain digits in 0..65535. "80x" stops short of the end and is refused, and so is
// "70000", which is over the range. A minus sign, an empty string and a number past unsigned's
// range all make from_chars fail.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// A whole number from 1 up.
std::optional<std::size_t> parse_count(std::string_view text) {
  // Refuses zero, empty text, trailing characters, and anything past std::size_t's range, which
  // from_chars reports as an error rather than wrapping.
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// redis://HOST[:PORT], HOST a name, an IPv4 address or an IPv6 one in brackets.
std::optional<BusAddress> parse_bus_url(std::string_view text) {
  // Only the scheme, a host and an optional port are taken; a port left unwritten keeps
  // BusAddress's default.
  constexpr std::string_view scheme = "redis://";
  if (!text.starts_with(scheme)) return std::nullopt;
  text.remove_prefix(scheme.size());
  BusAddress address;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    // After ']' only the end or ":PORT" may follow: "[::1]x" is refused.
    if (!text.empty() && !text.starts_with(':')) return std::nullopt;
    if (!text.empty()) port = text.substr(1);
  } else {
    // With no colon the whole rest is the host. With one, "host:" is refused below as a colon with
    // no port.
    const auto colon = text.find(':');
    address.host = text.substr(0, colon);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) return std::nullopt;
  }
  if (address.host.empty() || address.host.find_first_of("/@?# ") != std::string::npos) return std::nullopt;
  if (!port.empty()) {
    const auto number = parse_port(port);
    // Port 0 is refused for the bus, although read_port allows it for the relay's own listening
    // ports.
    if (!number || *number == 0) return std::nullopt;
    address.port = *number;
  }
  return address;
}

// Node ids travel in the bus's messages and Redis' keys: a short name of plain characters.
bool valid_node_id(std::string_view id) {
  // Takes 1 to 64 characters, each a letter, a digit or one of . _ : -. isalnum is given the char
  // as unsigned char so that bytes above 127 are not negative.
  constexpr std::size_t longest = 64;
  return !id.empty() && id.size() <= longest && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == ':' || c == '-';
  });
}

// What the command line and a configuration file build up, checked as a whole once all is read.
struct Parsing {
  Options options;
  ClusterSettings cluster;
  // Set only by a bus value that was taken. finish uses it to decide whether the cluster flags are
  // allowed and whether cluster is copied into the options.
  bool bus_given = false;
  // Holds the most recent cluster flag that was taken, and is named in the "needs --bus" error. It
  // is empty when there was none.
  std::string_view cluster_flag;  // a flag for a cluster's node, which needs --bus
};

// Why a value is refused, to follow the flag's name; nothing when it is taken.
using Refusal = std::optional<std::string>;

// For example, ("must be an IP address", "x") gives: must be an IP address, not "x". The caller
// then prefixes that with "--bind ".
Refusal not_taken(std::string_view what, std::string_view value) {
  return std::string(what) + ", not \"" + std::string(value) + "\"";
}

Refusal needs_value() { return "needs a value"; }

// Leaves the port unchanged when refusing. Unlike the bus port, 0 is accepted here.
Refusal read_port(std::string_view value, std::uint16_t& port) {
  const auto number = parse_port(value);
  if (!number) return not_taken("must be a number from 0 to 65535", value);
  port = *number;
  return std::nullopt;
}

// make_address only validates the text. The text is stored exactly as it was written, not as the
// parsed address.
Refusal read_address(std::string_view value, std::string& address) {
  boost::system::error_code error;
  boost::asio::ip::make_address(value, error);
  if (error) return not_taken("must be an IP address", value);
  address = value;
  return std::nullopt;
}

// A limit: a whole number from 1 up.
using LimitSetter = void (*)(Limits&, std::size_t);
using ValueSetter = Refusal (*)(Parsing&, std::string_view);

// Every flag, and so every key of a configuration file: its name without the dashes.
struct Flag {
  std::string_view name;
  // The kind option_key_kind hands to the file reader for this key.
  ValueKind kind;
  // A LimitSetter receives a count that apply has already checked with parse_count. A ValueSetter
  // receives the raw text and does its own checking.
  std::variant<ValueSetter, LimitSetter> set;
};

// Every limit is an integer key, so a limit entry needs only its name and setter.
constexpr Flag limit(std::string_view name, LimitSetter set) { return {name, ValueKind::integer, set}; }

// Names must be unique: find_flag returns the first match. parse_options also tells flags apart by
// their address in this array. Adding an entry here makes both the flag and the file key exist.
constexpr std::array flags = {
    Flag{"port", ValueKind::integer,
         [](Parsing& p, std::string_view value) { return read_port(value, p.options.port); }},
    Flag{"bind", ValueKind::string,
         [](Parsing& p, std::string_view value) { return read_address(value, p.options.bind); }},
    Flag{"metrics-port", ValueKind::integer,
         [](Parsing& p, std::string_view value) { return read_port(value, p.options.metrics_port); }},
    Flag{"metrics-bind", ValueKind::string,
         [](Parsing& p, std::string_view value) { return read_address(value, p.options.metrics_bind); }},
    Flag{"db", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           // Reached with --db= or with db = "" in a file.
           if (value.empty()) return needs_value();
           p.options.database = value;
           return std::nullopt;
         }},
    Flag{"store", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           // Only the scheme prefix is checked. The rest of the URL is stored unchecked.
           if (!is_store_url(value)) return "must be a postgresql:// or postgres:// URL";
           p.options.store = value;
           return std::nullopt;
         }},
    Flag{"tls-cert", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           p.options.tls_certificate = std::string(value);
           return std::nullopt;
         }},
    Flag{"tls-key", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           p.options.tls_key = std::string(value);
           return std::nullopt;
         }},
    Flag{"trusted-proxy", ValueKind::strings,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           const auto block = AddressBlock::parse(value);
           if (!block) return not_taken("must be an IP address with an optional /PREFIX", value);
           // Each value appends to the list, so repeats add proxies. Still, a single
           // --trusted-proxy on the command line drops every value of the file's trusted-proxy
           // key.
           p.options.trusted_proxies.push_back(*block);
           return std::nullopt;
         }},
    Flag{"bus", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           const auto address = parse_bus_url(value);
           // Not echoed: a URL may hold a password, which this one must not.
           if (!address) return "must be a redis://HOST[:PORT] URL";
           p.cluster.bus = *address;
           p.bus_given = true;
           return std::nullopt;
         }},
    Flag{"node-id", ValueKind::string,
         [](Parsing& p, std::string_view value) -> Refusal {
           if (value.empty()) return needs_value();
           // The value is echoed here, unlike the bus URL's.
           if (!valid_node_id(value)) return not_taken("must be up to 64 letters, digits and . _ : -", value);
           p.cluster.node_id = value;
           // Records which flag needs --bus, so finish can name it.
           p.cluster_flag = "--node-id";
           return std::nullopt;
         }},
    Flag{"node-expiry", ValueKind::integer,
         [](Parsing& p, std::string_view value) -> Refusal {
           // Not a limit, but parsed the same way, so 0 is refused.
           const auto seconds = parse_count(value);
           if (!seconds) return not_taken("must be a whole number of seconds from 1", value);
           p.cluster.node_expiry = std::chrono::seconds(*seconds);
           p.cluster_flag = "--node-expiry";
           return std::nullopt;
         }},
    // Raising the guild caps past their defaults can make a user's guild list too large to send.
    limit("max-channels-per-guild", [](Limits& l, std::size_t n) { l.max_channels_per_guild = n; }),
    limit("max-categories-per-guild", [](Limits& l, std::size_t n) { l.max_categories_per_guild = n; }),
    limit("max-roles-per-guild", [](Limits& l, std::size_t n) { l.max_roles_per_guild = n; }),
    limit("max-members-per-guild", [](Limits& l, std::size_t n) { l.max_members_per_guild = n; }),
    limit("max-guilds-per-user", [](Limits& l, std::size_t n) { l.max_guilds_joined_per_user = n; }),
    limit("max-guilds-created-per-user", [](Limits& l, std::size_t n) { l.max_guilds_created_per_user = n; }),
    limit("max-stored-bytes-per-user", [](Limits& l, std::size_t n) { l.max_stored_bytes_per_user = n; }),
    limit("messages-per-window", [](Limits& l, std::size_t n) { l.messages_per_window = n; }),
    limit("message-window", [](Limits& l, std::size_t n) { l.message_window = std::chrono::seconds(n); }),
    limit("max-connections", [](Limits& l, std::size_t n) { l.max_connections = n; }),
    limit("max-connections-per-address", [](Limits& l, std::size_t n) { l.max_connections_per_address = n; }),
    limit("sign-in-timeout", [](Limits& l, std::size_t n) { l.sign_in_timeout = std::chrono::seconds(n); }),
    limit("registrations-per-address",
          [](Limits& l, std::size_t n) { l.registrations_per_address = static_cast<double>(n); }),
    limit("registration-refill-per-address",
          [](Limits& l, std::size_t n) { l.registration_refill_per_address = std::chrono::seconds(n); }),
    limit("registrations-total",
          [](Limits& l, std::size_t n) { l.registrations_total = static_cast<double>(n); }),
    limit("registration-refill-total",
          [](Limits& l, std::size_t n) { l.registration_refill_total = std::chrono::seconds(n); }),
    limit("max-queued-registrations-per-address",
          [](Limits& l, std::size_t n) { l.max_queued_registrations_per_address = n; }),
    limit("max-queued-registrations", [](Limits& l, std::size_t n) { l.max_queued_registrations = n; }),
    limit("password-jobs", [](Limits& l, std::size_t n) { l.max_password_jobs = n; }),
    limit("password-jobs-for-sign-ins", [](Limits& l, std::size_t n) { l.password_jobs_for_sign_ins = n; }),
    limit("registration-jobs-per-address",
          [](Limits& l, std::size_t n) { l.max_registration_jobs_per_address = n; }),
    limit("max-queued-sign-ins-per-address",
          [](Limits& l, std::size_t n) { l.max_queued_sign_ins_per_address = n; }),
    limit("max-queued-sign-ins", [](Limits& l, std::size_t n) { l.max_queued_sign_ins = n; }),
    limit("sign-in-jobs-per-address", [](Limits& l, std::size_t n) { l.max_sign_in_jobs_per_address = n; }),
    limit("reply-bytes-per-request", [](Limits& l, std::size_t n) { l.reply_bytes_per_request = n; }),
    limit("max-queued-bytes", [](Limits& l, std::size_t n) { l.max_queued_bytes = n; }),
    limit("max-queued-bytes-total", [](Limits& l, std::size_t n) { l.max_queued_bytes_total = n; }),
    limit("store-connections", [](Limits& l, std::size_t n) { l.store_connections = n; }),
};

// Searches the table linearly. It returns nullptr for an unknown name, and "config" is such a name
// because --config is handled apart from the table.
const Flag* find_flag(std::string_view name) {
  const auto* found =
      std::find_if(flags.begin(), flags.end(), [name](const Flag& flag) { return flag.name == name; });
  return found == flags.end() ? nullptr : found;
}

Refusal apply(const Flag& flag, Parsing& parsing, std::string_view value) {
  if (const auto* set_limit = std::get_if<LimitSetter>(&flag.set)) {
    // Every limit goes through here, so 0 is refused for all of them.
    const auto count = parse_count(value);
    if (!count) return not_taken("must be a whole number from 1", value);
    (*set_limit)(parsing.options.limits, *count);
    return std::nullopt;
  }
  return std::get<ValueSetter>(flag.set)(parsing, value);
}

// What no single flag can tell.
std::variant<Options, ShowHelp, OptionsError> finish(Parsing parsing) {
  Options& options = parsing.options;
  // True when both are empty or both are set. Either way exactly-one-of fails.
  if (options.database.empty() == options.store.empty()) {
    return OptionsError{"one of --db PATH and --store URL is required, not both"};
  }
  // Registrations get only the jobs not kept for sign-ins: with none left they would wait forever.
  if (options.limits.password_jobs_for_sign_ins >= options.limits.max_password_jobs) {
    return OptionsError{"--password-jobs-for-sign-ins must be less than --password-jobs"};
  }
  // Both present or both absent, whichever source gave them.
  if (options.tls_certificate.has_value() != options.tls_key.has_value()) {
    return OptionsError{"--tls-cert and --tls-key go together"};
  }
  // A --node-id or --node-expiry from the file or the command line, with no bus, fails here.
  if (!parsing.bus_given && !parsing.cluster_flag.empty()) {
    return OptionsError{std::string(parsing.cluster_flag) + " needs --bus"};
  }
  if (parsing.bus_given) {
    // The nodes share what they keep: a node's own SQLite file would split the cluster.
    if (options.store.empty()) return OptionsError{"--bus needs --store"};
    // A message's connection stays lent until the bus has it, and the node needs one more meanwhile.
    if (options.limits.store_connections < 2)
      return OptionsError{"--bus needs --store-connections of 2 or more"};
    // A node restarting must find its own name again, which a port picked at random is not.
    if (parsing.cluster.node_id.empty() && options.port == 0)
      return OptionsError{"--bus with --port 0 needs --node-id"};
    // cluster is copied only when a bus was given; otherwise Options keeps its own cluster value.
    options.cluster = parsing.cluster;
  }
  return std::move(options);
}

}  // namespace

// This text is written apart from the flags table, so a flag added there must be described here by
// hand.
std::string usage() {
  return "Usage: velto-relay [--config FILE] (--db PATH | --store URL [--bus URL [--node-id NAME]]) [--port "
         "N] "
         "[--bind ADDRESS] [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDRESS[/PREFIX]]... [LIMITS]\n"
         "       velto-relay migrate --from PATH --to URL   (see velto-relay migrate --help)\n"
         "       velto-relay backup --db PATH BACKUP         (see velto-relay backup --help)\n"
         "\n"
         "  --config FILE    a TOML file holding any of these flags as keys, named without the dashes:\n"
         "                   port = 8787, bind = \"::\", trusted-proxy = [\"10.0.0.4\"]; a flag given\n"
         "                   here replaces its key\n"
         "  --db PATH        SQLite database file, created if missing\n"
         "  --store URL      PostgreSQL store shared by several relays, in place of --db:\n"
         "                   postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?PARAM=VALUE...]\n"
         "  --port N         TCP port to listen on (default 8787; 0 picks a free one)\n"
         "  --bind ADDRESS   IP address to listen on (default 127.0.0.1, this machine only)\n"
         "  --metrics-port N HTTP port of GET /health and GET /metrics (Prometheus) (default 9787;\n"
         "                   0 picks a free one)\n"
         "  --metrics-bind ADDRESS\n"
         "                   IP address for them (default 127.0.0.1: they have no password)\n"
         "  --tls-cert FILE  PEM certificate chain: serve wss:// instead of ws://\n"
         "  --tls-key FILE   PEM private key for --tls-cert\n"
         "  --trusted-proxy ADDRESS[/PREFIX]\n"
         "                   a proxy (HAProxy's send-proxy-v2) whose connections must begin with a\n"
         "                   PROXY v2 header: the client's address it names counts for every limit\n"
         "                   per address and in the log; IPv4 or IPv6, repeat the flag for more\n"
         "\n"
         "A cluster (with --store):\n"
         "  --bus URL        run as one node of a cluster whose nodes meet on this Redis server:\n"
         "                   redis://HOST[:PORT] (default port 6379)\n"
         "  --node-id NAME   this node's name, unique among the nodes and the same after a restart:\n"
         "                   letters, digits and . _ : - (default HOSTNAME:PORT)\n"
         "  --node-expiry SECONDS\n"
         "                   a node silent this long is taken for dead and its users shown offline,\n"
         "                   at most 1.2 times this after it died (default 10)\n"
         "\n"
         "Limits (whole numbers from 1):\n"
         "  --max-channels-per-guild N       (default 100)\n"
         "  --max-categories-per-guild N     (default 20)\n"
         "  --max-roles-per-guild N          (default 50)\n"
         "  --max-members-per-guild N        (default 2000)\n"
         "  --max-guilds-per-user N          guilds a user is in, their own included (default 50);\n"
         "                                   past the defaults of these five, a guild list or member\n"
         "                                   list may outgrow --max-queued-bytes\n"
         "  --max-guilds-created-per-user N  (default 10)\n"
         "  --max-stored-bytes-per-user N    bytes of messages one user may have kept (default 268435456)\n"
         "  --messages-per-window N          messages one user may send per window (default 600)\n"
         "  --message-window SECONDS         (default 60)\n"
         "  --max-connections N              open connections in all (default 10000, lowered to fit\n"
         "                                   the descriptor limit)\n"
         "  --max-connections-per-address N  open connections from one IP address (default 64); here\n"
         "                                   and below an IPv6 address counts by its /64\n"
         "  --sign-in-timeout SECONDS        close a connection not signed in by then (default 30)\n"
         "  --registrations-per-address N    new accounts from one IP address before refill (default 100)\n"
         "  --registration-refill-per-address SECONDS\n"
         "                                   then one more from it each period (default 36)\n"
         "  --registrations-total N          new accounts from all addresses before refill (default 1000)\n"
         "  --registration-refill-total SECONDS\n"
         "                                   then one more in all each period (default 1)\n"
         "  --max-queued-registrations-per-address N\n"
         "                                   registrations from one IP address waiting for a hashing\n"
         "                                   job, addresses taking turns; past it busy (default 8)\n"
         "  --max-queued-registrations N     registrations waiting from all addresses (default 256)\n"
         "  --password-jobs N                password hashes and checks running at once (default 16)\n"
         "  --password-jobs-for-sign-ins N   of those, kept for signing existing accounts in; fewer\n"
         "                                   than --password-jobs (default 8)\n"
         "  --registration-jobs-per-address N\n"
         "                                   registrations from one IP address hashing at once (default 2)\n"
         "  --max-queued-sign-ins-per-address N\n"
         "                                   sign-ins from one IP address waiting for a job, served\n"
         "                                   before registrations; past it busy (default 16)\n"
         "  --max-queued-sign-ins N          sign-ins waiting from all addresses (default 1024)\n"
         "  --sign-in-jobs-per-address N     sign-ins from one IP address checked at once (default 4)\n"
         "  --reply-bytes-per-request N      a reply costs its connection one request more per this\n"
         "                                   many bytes (default 16384; 30 requests a second, 60 at once)\n"
         "  --max-queued-bytes N             bytes waiting for one slow reader before it is dropped\n"
         "                                   (default 8388608)\n"
         "  --max-queued-bytes-total N       bytes waiting for all readers together; past it the one\n"
         "                                   with the most is dropped first (default 67108864)\n"
         "  --store-connections N            connections kept to a --store (default 2)\n"
         "\n"
         "  --help           show this text\n";
}

// Only the prefix is checked. Both --store and migrate's --to rely on this.
bool is_store_url(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

// Handed to read_config_file so it can learn each key's kind. It returns nothing for a key no flag
// has, including config itself.
std::optional<ValueKind> option_key_kind(std::string_view key) {
  const Flag* flag = find_flag(key);
  if (flag == nullptr) return std::nullopt;
  return flag->kind;
}

std::variant<Options, ShowHelp, OptionsError> parse_options(std::span<const std::string_view> arguments) {
  // The whole command line is read before anything is set: a flag given there replaces the
  // configuration file's key, even one that may be repeated.
  struct Given {
    const Flag* flag;
    std::string_view value;
  };
  // Values are only collected here. Applying them waits until the file's settings are in, so that
  // the command line wins.
  std::vector<Given> given;
  std::optional<std::string_view> config;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    // "--port=80" splits into "--port" and "80". An argument without a leading -- is never split,
    // and fails below as unknown.
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    // Checked after the split, so --help=x also shows help.
    if (argument == "--help" || argument == "-h") return ShowHelp{};
    // The name is looked up without its dashes, the same way a file key is written.
    const Flag* flag = argument.starts_with("--") ? find_flag(argument.substr(2)) : nullptr;
    if (flag == nullptr && argument != "--config")
      return OptionsError{"unknown option " + std::string(argument)};
    // The next argument becomes the value even if it looks like a flag: --db --port sets db to
    // "--port".
    if (!value) {
      if (i + 1 >= arguments.size()) return OptionsError{std::string(argument) + " needs a value"};
      value = arguments[++i];
    }
    if (flag != nullptr) {
      // An empty value is kept here, so that the flag's setter can refuse it with its own message.
      given.push_back({flag, *value});
    } else if (value->empty()) {
      return OptionsError{"--config needs a value"};
    } else {
      // With a repeated --config only the last one is read.
      config = value;
    }
  }

  Parsing parsing;
  if (config) {
    const std::string path(*config);
    auto read = read_config_file(path, option_key_kind);
    if (const auto* error = std::get_if<ConfigError>(&read)) return OptionsError{error->message};
    for (const ConfigSetting& setting : std::get<std::vector<ConfigSetting>>(read)) {
      // Dereferenced without a null check. It depends on each setting's key being one that
      // option_key_kind gave a kind for.
      const Flag& flag = *find_flag(setting.key);
      // Skips the whole key, every one of its values, when the command line gave that flag at
      // least once.
      if (std::any_of(given.begin(), given.end(), [&flag](const Given& g) { return g.flag == &flag; }))
        continue;
      // A list key such as trusted-proxy applies each value in turn. The first refusal stops
      // parsing and reports the key's line.
      for (const std::string& value : setting.values) {
        if (const auto refusal = apply(flag, parsing, value)) {
          // Produces, for example, relay.toml:12: port must be a number from 0 to 65535, not "x".
          return OptionsError{path + ":" + std::to_string(setting.line) + ": " + setting.key + " " +
                              *refusal};
        }
      }
    }
  }
  // Applied in command-line order, so a repeated single-value flag keeps its last value, while a
  // repeated trusted-proxy adds to the list.
  for (const Given& g : given) {
    if (const auto refusal = apply(*g.flag, parsing, g.value)) {
      return OptionsError{"--" + std::string(g.flag->name) + " " + *refusal};
    }
  }
  return finish(std::move(parsing));
}

std::variant<Options, OptionsError> read_options_file(std::string_view path) {
  // Runs the file through the full parse as if it were the only argument, so finish's checks apply
  // to it too. A file with neither db nor store is refused.
  const std::array<std::string_view, 2> arguments = {"--config", path};
  auto parsed = parse_options(arguments);
  if (auto* error = std::get_if<OptionsError>(&parsed)) return std::move(*error);
  // finish never returns ShowHelp, so once an error has been ruled out the result holds Options.
  return std::get<Options>(std::move(parsed));
}

}  // namespace velto::relay
