#include "handlers/input_rules.hpp"

#include <algorithm>

namespace velto::relay {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool plain_text(std::string_view text, std::size_t max_bytes) {
  return !text.empty() && text.size() <= max_bytes && std::ranges::none_of(text, is_control) &&
         text.find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace

bool valid_username(std::string_view name) {
  return plain_text(name, max_username_bytes) && name.find('@') == std::string_view::npos;
}

bool valid_password(std::string_view password) {
  return !password.empty() && password.size() <= max_password_bytes;
}

bool valid_key_field(std::string_view value) { return value.size() <= max_key_field_bytes; }

bool valid_name(std::string_view name) { return plain_text(name, max_name_bytes); }

bool valid_color(std::string_view color) {
  return color.size() == 7 && color.front() == '#' && std::ranges::all_of(color.substr(1), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace velto::relay
