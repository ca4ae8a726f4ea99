#pragma once
// A small file of the user's own, replaced whole. Declared here and written by the platform backend,
// which knows how its system makes a replacement durable.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Replaces `file` with `contents` in one step, creating its folders when needed; the file and the
// folders it creates are private to the user. A crash leaves the old contents or the new ones, never
// a mix. Returns why the file could not be written, if it could not.
[[nodiscard]] std::optional<std::string> replace_private_file(const std::filesystem::path& file,
                                                              std::string_view contents);

}  // namespace velto
