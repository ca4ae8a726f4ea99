#pragma once
// One permission the user answered, kept in a small file of the user's own, so the question is asked
// once and not at every start.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace velto {

enum class PermissionAnswer { granted, denied };

class RememberedPermission {
 public:
  explicit RememberedPermission(std::filesystem::path file) : file_(std::move(file)) {}

  // The answer kept in the file; none when the user has not answered yet, or when the file cannot be
  // read as one of ours (then the user is simply asked again).
  [[nodiscard]] std::optional<PermissionAnswer> read() const;

  // Replaces the file in one step, creating its folder when needed: a crash leaves the old answer or
  // the new one, never a mix. Returns why the answer could not be kept, if it could not.
  [[nodiscard]] std::optional<std::string> write(PermissionAnswer answer) const;

 private:
  std::filesystem::path file_;
};

}  // namespace velto
