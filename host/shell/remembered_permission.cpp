#include "remembered_permission.hpp"

#include <glib.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <string_view>

#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr std::string_view granted_text = "granted\n";
constexpr std::string_view denied_text = "denied\n";

// Private to the user: which sites may notify is nobody else's business.
constexpr int folder_mode = 0700;
constexpr int file_mode = 0600;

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
  const std::string folder = file_.parent_path().string();
  if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), folder_mode) != 0)
    return folder + ": " + g_strerror(errno);
  const std::string_view text = answer == PermissionAnswer::granted ? granted_text : denied_text;
  GError* raw_error = nullptr;
  // GLib writes a temporary file beside it, syncs it and renames it over the old one.
  const auto flags =
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  if (g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()), flags, file_mode,
                               &raw_error) == 0) {
    const GErrorPtr error(raw_error);
    return error ? std::string(error->message) : "the file could not be written";
  }
  return std::nullopt;
}

}  // namespace velto
