#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "domain/limits.hpp"

namespace velto::relay {

struct Options {
  std::uint16_t port = 8787;  // 0: any free port (the log says which)
  std::string bind = "127.0.0.1";
  std::string database;
  std::optional<std::string> tls_certificate;
  std::optional<std::string> tls_key;
  Limits limits;  // those an operator may want to change have flags
};

struct ShowHelp {};
struct OptionsError {
  std::string message;
};

// Reads the command line after the program name: "--flag value" or "--flag=value".
std::variant<Options, ShowHelp, OptionsError> parse_options(std::span<const std::string_view> arguments);
std::string usage();

}  // namespace velto::relay
