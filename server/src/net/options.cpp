#include "net/options.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <cctype>
#include <charconv>
#include <chrono>

namespace velto::relay {
namespace {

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
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// redis://HOST[:PORT], HOST a name, an IPv4 address or an IPv6 one in brackets.
std::optional<BusAddress> parse_bus_url(std::string_view text) {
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
    if (!text.empty() && !text.starts_with(':')) return std::nullopt;
    if (!text.empty()) port = text.substr(1);
  } else {
    const auto colon = text.find(':');
    address.host = text.substr(0, colon);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) return std::nullopt;
  }
  if (address.host.empty() || address.host.find_first_of("/@?# ") != std::string::npos) return std::nullopt;
  if (!port.empty()) {
    const auto number = parse_port(port);
    if (!number || *number == 0) return std::nullopt;
    address.port = *number;
  }
  return address;
}

// Node ids travel in the bus's messages and Redis' keys: a short name of plain characters.
bool valid_node_id(std::string_view id) {
  constexpr std::size_t longest = 64;
  return !id.empty() && id.size() <= longest && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == ':' || c == '-';
  });
}

// Limits with a flag: each takes a whole number from 1 up.
struct LimitFlag {
  std::string_view flag;
  void (*set)(Limits&, std::size_t);
};
constexpr std::array limit_flags = {
    // Raising the guild caps past their defaults can make a user's guild list too large to send.
    LimitFlag{"--max-channels-per-guild", [](Limits& l, std::size_t n) { l.max_channels_per_guild = n; }},
    LimitFlag{"--max-categories-per-guild", [](Limits& l, std::size_t n) { l.max_categories_per_guild = n; }},
    LimitFlag{"--max-roles-per-guild", [](Limits& l, std::size_t n) { l.max_roles_per_guild = n; }},
    LimitFlag{"--max-members-per-guild", [](Limits& l, std::size_t n) { l.max_members_per_guild = n; }},
    LimitFlag{"--max-guilds-per-user", [](Limits& l, std::size_t n) { l.max_guilds_joined_per_user = n; }},
    LimitFlag{"--max-guilds-created-per-user",
              [](Limits& l, std::size_t n) { l.max_guilds_created_per_user = n; }},
    LimitFlag{"--max-stored-bytes-per-user",
              [](Limits& l, std::size_t n) { l.max_stored_bytes_per_user = n; }},
    LimitFlag{"--messages-per-window", [](Limits& l, std::size_t n) { l.messages_per_window = n; }},
    LimitFlag{"--message-window",
              [](Limits& l, std::size_t n) { l.message_window = std::chrono::seconds(n); }},
    LimitFlag{"--max-connections", [](Limits& l, std::size_t n) { l.max_connections = n; }},
    LimitFlag{"--max-connections-per-address",
              [](Limits& l, std::size_t n) { l.max_connections_per_address = n; }},
    LimitFlag{"--sign-in-timeout",
              [](Limits& l, std::size_t n) { l.sign_in_timeout = std::chrono::seconds(n); }},
    LimitFlag{"--registrations-per-address",
              [](Limits& l, std::size_t n) { l.registrations_per_address = static_cast<double>(n); }},
    LimitFlag{"--registration-refill-per-address",
              [](Limits& l, std::size_t n) { l.registration_refill_per_address = std::chrono::seconds(n); }},
    LimitFlag{"--registrations-total",
              [](Limits& l, std::size_t n) { l.registrations_total = static_cast<double>(n); }},
    LimitFlag{"--registration-refill-total",
              [](Limits& l, std::size_t n) { l.registration_refill_total = std::chrono::seconds(n); }},
    LimitFlag{"--max-queued-registrations-per-address",
              [](Limits& l, std::size_t n) { l.max_queued_registrations_per_address = n; }},
    LimitFlag{"--max-queued-registrations", [](Limits& l, std::size_t n) { l.max_queued_registrations = n; }},
    LimitFlag{"--password-jobs", [](Limits& l, std::size_t n) { l.max_password_jobs = n; }},
    LimitFlag{"--password-jobs-for-sign-ins",
              [](Limits& l, std::size_t n) { l.password_jobs_for_sign_ins = n; }},
    LimitFlag{"--registration-jobs-per-address",
              [](Limits& l, std::size_t n) { l.max_registration_jobs_per_address = n; }},
    LimitFlag{"--max-queued-sign-ins-per-address",
              [](Limits& l, std::size_t n) { l.max_queued_sign_ins_per_address = n; }},
    LimitFlag{"--max-queued-sign-ins", [](Limits& l, std::size_t n) { l.max_queued_sign_ins = n; }},
    LimitFlag{"--sign-in-jobs-per-address",
              [](Limits& l, std::size_t n) { l.max_sign_in_jobs_per_address = n; }},
    LimitFlag{"--reply-bytes-per-request", [](Limits& l, std::size_t n) { l.reply_bytes_per_request = n; }},
    LimitFlag{"--max-queued-bytes", [](Limits& l, std::size_t n) { l.max_queued_bytes = n; }},
    LimitFlag{"--max-queued-bytes-total", [](Limits& l, std::size_t n) { l.max_queued_bytes_total = n; }},
    LimitFlag{"--store-connections", [](Limits& l, std::size_t n) { l.store_connections = n; }},
};

}  // namespace

std::string usage() {
  return "Usage: velto-relay (--db PATH | --store URL [--bus URL [--node-id NAME]]) [--port N] "
         "[--bind ADDRESS] [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDRESS[/PREFIX]]... [LIMITS]\n"
         "       velto-relay migrate --from PATH --to URL   (see velto-relay migrate --help)\n"
         "\n"
         "  --db PATH        SQLite database file, created if missing\n"
         "  --store URL      PostgreSQL store shared by several relays, in place of --db:\n"
         "                   postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?PARAM=VALUE...]\n"
         "  --port N         TCP port to listen on (default 8787; 0 picks a free one)\n"
         "  --bind ADDRESS   IP address to listen on (default 127.0.0.1, this machine only)\n"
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

bool is_store_url(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::variant<Options, ShowHelp, OptionsError> parse_options(std::span<const std::string_view> arguments) {
  Options options;
  ClusterSettings cluster;
  bool bus_given = false;
  std::string_view cluster_flag;  // a flag for a cluster's node, which needs --bus
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view flag = arguments[i];
    std::optional<std::string_view> value;
    if (const auto equals = flag.find('='); flag.starts_with("--") && equals != std::string_view::npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    }
    if (flag == "--help" || flag == "-h") return ShowHelp{};
    const auto* limit = std::find_if(limit_flags.begin(), limit_flags.end(),
                                     [flag](const LimitFlag& known) { return known.flag == flag; });
    constexpr std::array other_flags = {"--port",        "--bind",         "--db",  "--store",
                                        "--tls-cert",    "--tls-key",      "--bus", "--node-id",
                                        "--node-expiry", "--trusted-proxy"};
    if (std::find(other_flags.begin(), other_flags.end(), flag) == other_flags.end() &&
        limit == limit_flags.end()) {
      return OptionsError{"unknown option " + std::string(flag)};
    }
    if (!value) {
      if (i + 1 >= arguments.size()) return OptionsError{std::string(flag) + " needs a value"};
      value = arguments[++i];
    }
    if (limit != limit_flags.end()) {
      const auto count = parse_count(*value);
      if (!count) {
        return OptionsError{std::string(flag) + " must be a whole number from 1, not \"" +
                            std::string(*value) + "\""};
      }
      limit->set(options.limits, *count);
    } else if (flag == "--port") {
      const auto port = parse_port(*value);
      if (!port)
        return OptionsError{"--port must be a number from 0 to 65535, not \"" + std::string(*value) + "\""};
      options.port = *port;
    } else if (flag == "--bind") {
      boost::system::error_code error;
      boost::asio::ip::make_address(*value, error);
      if (error) return OptionsError{"--bind must be an IP address, not \"" + std::string(*value) + "\""};
      options.bind = *value;
    } else if (value->empty()) {
      return OptionsError{std::string(flag) + " needs a value"};
    } else if (flag == "--db") {
      options.database = *value;
    } else if (flag == "--store") {
      if (!is_store_url(*value)) return OptionsError{"--store must be a postgresql:// or postgres:// URL"};
      options.store = *value;
    } else if (flag == "--bus") {
      const auto address = parse_bus_url(*value);
      // Not echoed: a URL may hold a password, which this one must not.
      if (!address) return OptionsError{"--bus must be a redis://HOST[:PORT] URL"};
      cluster.bus = *address;
      bus_given = true;
    } else if (flag == "--node-id") {
      if (!valid_node_id(*value)) {
        return OptionsError{"--node-id must be up to 64 letters, digits and . _ : -, not \"" +
                            std::string(*value) + "\""};
      }
      cluster.node_id = *value;
      cluster_flag = flag;
    } else if (flag == "--node-expiry") {
      const auto seconds = parse_count(*value);
      if (!seconds) {
        return OptionsError{"--node-expiry must be a whole number of seconds from 1, not \"" +
                            std::string(*value) + "\""};
      }
      cluster.node_expiry = std::chrono::seconds(*seconds);
      cluster_flag = flag;
    } else if (flag == "--trusted-proxy") {
      const auto block = AddressBlock::parse(*value);
      if (!block) {
        return OptionsError{"--trusted-proxy must be an IP address with an optional /PREFIX, not \"" +
                            std::string(*value) + "\""};
      }
      options.trusted_proxies.push_back(*block);
    } else if (flag == "--tls-cert") {
      options.tls_certificate = std::string(*value);
    } else {
      options.tls_key = std::string(*value);
    }
  }
  if (options.database.empty() == options.store.empty()) {
    return OptionsError{"one of --db PATH and --store URL is required, not both"};
  }
  // Registrations get only the jobs not kept for sign-ins: with none left they would wait forever.
  if (options.limits.password_jobs_for_sign_ins >= options.limits.max_password_jobs) {
    return OptionsError{"--password-jobs-for-sign-ins must be less than --password-jobs"};
  }
  if (options.tls_certificate.has_value() != options.tls_key.has_value()) {
    return OptionsError{"--tls-cert and --tls-key go together"};
  }
  if (!bus_given && !cluster_flag.empty()) return OptionsError{std::string(cluster_flag) + " needs --bus"};
  if (bus_given) {
    // The nodes share what they keep: a node's own SQLite file would split the cluster.
    if (options.store.empty()) return OptionsError{"--bus needs --store"};
    // A message's connection stays lent until the bus has it, and the node needs one more meanwhile.
    if (options.limits.store_connections < 2)
      return OptionsError{"--bus needs --store-connections of 2 or more"};
    // A node restarting must find its own name again, which a port picked at random is not.
    if (cluster.node_id.empty() && options.port == 0)
      return OptionsError{"--bus with --port 0 needs --node-id"};
    options.cluster = cluster;
  }
  return options;
}

}  // namespace velto::relay
