#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto::relay {

// The TOML type a configuration key takes.
enum class ValueKind { integer, string, strings };

// One key of a configuration file, with its value written as the command line would give it.
struct ConfigSetting {
  std::string key;
  std::vector<std::string> values;  // one, or an array's elements in order
  std::size_t line = 0;
};

struct ConfigError {
  std::string message;  // names the file, and the line where there is one
};

// The kind a key takes, or nothing for a key that is not one.
using KindOfKey = std::function<std::optional<ValueKind>(std::string_view key)>;

// Reads a TOML file of top-level keys. A syntax error, a key kind_of does not know and a value of
// another type are refused, each naming its line.
std::variant<std::vector<ConfigSetting>, ConfigError> read_config_file(const std::string& path,
                                                                       const KindOfKey& kind_of);

}  // namespace velto::relay
