#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cluster/cluster_settings.hpp"
#include "domain/limits.hpp"
#include "net/address_block.hpp"

namespace velto::relay {

struct Options {
  std::uint16_t port = 8787;  // 0: any free port (the log says which)
  std::string bind = "127.0.0.1";
  // The health and metrics endpoint.
  std::uint16_t metrics_port = 9787;  // 0: any free port (the log says which)
  std::string metrics_bind = "127.0.0.1";
  std::string database;  // a SQLite file, or else:
  std::string store;     // a PostgreSQL URL, which may hold a password: never shown
  std::optional<std::string> tls_certificate;
  std::optional<std::string> tls_key;
  // Proxies whose connections begin with a PROXY header naming the client; none by default.
  std::vector<AddressBlock> trusted_proxies;
  Limits limits;  // those an operator may want to change have flags
  // With --bus: one node of a cluster. An empty node id is this host's name and the port.
  std::optional<ClusterSettings> cluster;
};

struct ShowHelp {};
struct OptionsError {
  std::string message;
};

// Reads the command line after the program name: "--flag value" or "--flag=value". With
// --config FILE, a TOML file's keys, each named like a flag without its dashes, are read first and
// checked alike; a flag on the command line replaces its key.
std::variant<Options, ShowHelp, OptionsError> parse_options(std::span<const std::string_view> arguments);
std::string usage();

// A configuration file's options alone, as --config FILE gives them.
std::variant<Options, OptionsError> read_options_file(std::string_view path);

// A URL --store and migrate's --to accept: postgresql://... or postgres://...
bool is_store_url(std::string_view text);

}  // namespace velto::relay
