#include "net/options.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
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
    LimitFlag{"--max-queued-bytes", [](Limits& l, std::size_t n) { l.max_queued_bytes = n; }},
    LimitFlag{"--max-queued-bytes-total", [](Limits& l, std::size_t n) { l.max_queued_bytes_total = n; }},
    LimitFlag{"--store-connections", [](Limits& l, std::size_t n) { l.store_connections = n; }},
};

}  // namespace

std::string usage() {
  return "Usage: velto-relay (--db PATH | --store URL) [--port N] [--bind ADDRESS] "
         "[--tls-cert FILE --tls-key FILE] [LIMITS]\n"
         "       velto-relay migrate --from PATH --to URL   (see velto-relay migrate --help)\n"
         "\n"
         "  --db PATH        SQLite database file, created if missing\n"
         "  --store URL      PostgreSQL store shared by several relays, in place of --db:\n"
         "                   postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?PARAM=VALUE...]\n"
         "  --port N         TCP port to listen on (default 8787; 0 picks a free one)\n"
         "  --bind ADDRESS   IP address to listen on (default 127.0.0.1, this machine only)\n"
         "  --tls-cert FILE  PEM certificate chain: serve wss:// instead of ws://\n"
         "  --tls-key FILE   PEM private key for --tls-cert\n"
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
         "  --max-connections-per-address N  open connections from one IP address (default 64)\n"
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
    if (flag != "--port" && flag != "--bind" && flag != "--db" && flag != "--store" && flag != "--tls-cert" &&
        flag != "--tls-key" && limit == limit_flags.end()) {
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
  return options;
}

}  // namespace velto::relay
