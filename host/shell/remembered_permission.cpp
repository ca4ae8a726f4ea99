#include "remembered_permission.hpp"

#include <array>
#include <cstddef>
#include <fstream>
#include <string_view>

#include "private_file.hpp"

namespace velto {
namespace {

constexpr std::string_view granted_text = "granted\n";
constexpr std::string_view denied_text = "denied\n";

}  // namespace

std::optional<PermissionAnswer> RememberedPermission::read() const {
  std::ifstream file(file_, std::ios::binary);
  // One byte more than the longest answer, so that a longer file is told from an answer.
  std::array<char, granted_text.size() + 1> buffer{};
  file.read(buffer.data(), buffer.size());
  const std::string_view text(buffer.data(), static_cast<std::size_t>(file.gcount()));
  if (text == granted_text) return PermissionAnswer::granted;
  if (text == denied_text) return PermissionAnswer::denied;
  return std::nullopt;
}

std::optional<std::string> RememberedPermission::write(PermissionAnswer answer) const {
  // Private to the user: which sites may notify is nobody else's business.
  return replace_private_file(file_, answer == PermissionAnswer::granted ? granted_text : denied_text);
}

}  // namespace velto
