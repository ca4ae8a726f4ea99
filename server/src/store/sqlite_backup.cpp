#include "store/sqlite_backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "store/sqlite_database.hpp"
#include "store/store_error.hpp"

namespace velto::relay {
namespace {

namespace fs = std::filesystem;

// Small enough that each step is short, large enough that a big database takes few of them.
constexpr int pages_per_step = 1024;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The copy until it is whole: an owner-only file beside the destination, on the same file system
// so that it can be renamed into place, removed with any side file SQLite made unless kept.
class PartialCopy {
 public:
  explicit PartialCopy(const std::string& destination) : path_(destination + ".partial-XXXXXX") {
    const int file = ::mkstemp(path_.data());  // made 0600
    if (file < 0) throw StoreError(system_error("cannot create a file beside " + destination));
    ::close(file);
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  PartialCopy(PartialCopy&&) = delete;
  PartialCopy& operator=(PartialCopy&&) = delete;
  ~PartialCopy() {
    if (kept_) return;
    for (const char* suffix : std::array{"", "-journal", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
  }

  [[nodiscard]] const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The rename reaches the disk with the directory's entry.
void sync_directory_of(const std::string& path) {
  fs::path directory = fs::path(path).parent_path();
  if (directory.empty()) directory = ".";
  const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) throw StoreError(system_error("cannot open " + directory.string()));
  const int synced = ::fsync(handle);
  ::close(handle);
  if (synced != 0) throw StoreError(system_error("cannot sync " + directory.string()));
}

}  // namespace

void back_up_sqlite(const std::string& source, const std::string& destination) {
  std::error_code error;
  if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
    throw StoreError(destination + " exists already: a backup never replaces a file");
  }
  SqliteDatabase from(source, SqliteDatabase::Access::read_only);
  from.execute("PRAGMA busy_timeout = 5000");
  PartialCopy partial(destination);
  {
    SqliteDatabase to(partial.path());
    to.execute("PRAGMA busy_timeout = 5000");
    from.copy_into(to, pages_per_step);
  }  // closed: the copy is all in its one file
  // Never over a file that appeared meanwhile.
  if (::renameat2(AT_FDCWD, partial.path().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
    throw StoreError(system_error("cannot rename the copy to " + destination));
  }
  partial.keep();
  sync_directory_of(destination);
}

}  // namespace velto::relay
