/*
 * Replaces a file with new contents that only its owner may read or write, first creating any
 * missing parent folders as owner-only. The result is an error message on failure, or nothing on
 * success.
 */
#include "private_file.hpp"

#include <glib.h>

#include <cerrno>

#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr int folder_mode = 0700;
constexpr int file_mode = 0600;

}  // namespace

std::optional<std::string> replace_private_file(const std::filesystem::path& file,
                                                std::string_view contents) {
  const std::string folder = file.parent_path().string();
  // An empty parent means a bare file name in the working directory, so no folder is created.
  // errno is read at once, before another call can change it.
  if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), folder_mode) != 0)
    return folder + ": " + g_strerror(errno);
  GError* raw_error = nullptr;
  // GLib writes a temporary file beside it, syncs it and renames it over the old one.
  const auto flags =
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  // Mode 0600 applies to the file as created; if writing fails, the earlier contents stay in
  // place.
  if (g_file_set_contents_full(file.c_str(), contents.data(), static_cast<gssize>(contents.size()), flags,
                               file_mode, &raw_error) == 0) {
    const GErrorPtr error(raw_error);
    return error ? std::string(error->message) : "the file could not be written";
  }
  return std::nullopt;
}

}  // namespace velto
