/*
 * Reads a TOML file of top-level keys and turns each into a ConfigSetting whose values are text,
 * as a command line would give them. The caller's kind_of decides which keys exist and which TOML
 * type each takes. The first unknown key or mismatched type ends the read with an error naming the
 * file and line. Settings come back in the order of their lines in the file.
 */
#include "net/config_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace velto::relay {
namespace {

// Builds the error prefix, e.g. "relay.toml:4: ".
std::string at_line(const std::string& path, std::size_t line) {
  return path + ":" + std::to_string(line) + ": ";
}

std::string_view kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::integer:
      return "an integer";
    case ValueKind::string:
      return "a string";
    case ValueKind::strings:
      return "an array of strings";
  }
  // Reached only for a value outside the enum, since every enumerator returns above.
  return "";
}

// The value as text, or nothing when it is not of the kind.
std::optional<std::vector<std::string>> values_of(const toml::node& node, ValueKind kind) {
  switch (kind) {
    case ValueKind::integer:
      // An integer becomes its decimal text, so 8080 gives "8080".
      if (const auto* number = node.as_integer()) return std::vector{std::to_string(number->get())};
      return std::nullopt;
    case ValueKind::string:
      if (const auto* text = node.as_string()) return std::vector{text->get()};
      return std::nullopt;
    // One non-string element, as in ["a", 1], refuses the whole array. An empty array gives no
    // values.
    case ValueKind::strings: {
      const auto* array = node.as_array();
      if (array == nullptr) return std::nullopt;
      std::vector<std::string> values;
      for (const toml::node& element : *array) {
        const auto* text = element.as_string();
        if (text == nullptr) return std::nullopt;
        values.push_back(text->get());
      }
      return values;
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::vector<ConfigSetting>, ConfigError> read_config_file(const std::string& path,
                                                                       const KindOfKey& kind_of) {
  std::ifstream file(path, std::ios::binary);
  // errno from the failed open supplies the reason, such as no such file.
  if (!file) return ConfigError{"cannot read " + path + ": " + std::generic_category().message(errno)};
  std::ostringstream text;
  text << file.rdbuf();
  toml::table table;
  try {
    // Passing path lets parse errors and node sources carry the file name.
    table = toml::parse(text.str(), path);
  } catch (const toml::parse_error& failure) {
    return ConfigError{at_line(path, failure.source().begin.line) + std::string(failure.description())};
  }
  // Refused in the order of the file, whatever order the table keeps its keys in.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
    // Comparing lines alone is enough, since TOML puts each top-level key on a line of its own.
    return left.first->source().begin.line < right.first->source().begin.line;
  });
  std::vector<ConfigSetting> settings;
  for (const auto& [key, node] : entries) {
    const std::string name(key->str());
    const std::size_t line = key->source().begin.line;
    // Tables and arrays of tables also appear as top-level keys here. They are refused as unknown,
    // or fail every kind in values_of.
    const auto kind = kind_of(name);
    if (!kind) return ConfigError{at_line(path, line) + "unknown key \"" + name + "\""};
    auto values = values_of(*node, *kind);
    if (!values) return ConfigError{at_line(path, line) + name + " must be " + std::string(kind_name(*kind))};
    settings.push_back({name, std::move(*values), line});
  }
  return settings;
}

}  // namespace velto::relay
