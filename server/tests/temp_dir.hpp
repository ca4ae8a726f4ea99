/*
 * Owns one fresh directory under the system temporary folder, named from velto-relay-XXXXXX with
 * mkdtemp filling in the Xs, and deletes it with all its contents in the destructor. Copying and
 * moving are deleted, so each directory has exactly one owner to remove it.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velto::relay::testing {

// A fresh directory for a database file, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-relay-XXXXXX").string();
    // mkdtemp rewrites the Xs in place, so the buffer must be writable. On failure no directory is
    // created and the constructor throws.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    // Errors are swallowed so the destructor never throws, which means a folder that cannot be
    // removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // Only builds the path; the file itself is not created.
  [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace velto::relay::testing
