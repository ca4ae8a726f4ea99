#include "store/sqlite_database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "store/store_error.hpp"

namespace velto::relay {
namespace {

namespace fs = std::filesystem;

constexpr auto owner_only_directory = fs::perms::owner_all;
constexpr auto owner_only_file = fs::perms::owner_read | fs::perms::owner_write;

// Messages, password hashes and session secrets are for this account's eyes only, whatever the
// umask: a missing directory is made owner-only, and the database is created (or tightened) 0600
// before SQLite opens it, since SQLite gives its log and shared-memory files the database's mode.
// A directory that already exists is left alone: it may be shared, like /tmp.
void make_private(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  const fs::path file(path);
  if (const fs::path directory = file.parent_path(); !directory.empty() && !fs::exists(directory)) {
    std::error_code error;
    if (fs::create_directories(directory, error)) fs::permissions(directory, owner_only_directory, error);
    if (error) throw StoreError("cannot create " + directory.string() + ": " + error.message());
  }
  // An existing file is tightened by path, never opened here: closing any descriptor of a file
  // drops every POSIX lock this process holds on it, including those of a connection already open
  // (the checkpointer opens its own), and SQLite's locking would then no longer hold.
  const int created = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (created >= 0) {
    // The umask can only narrow 0600; fchmod undoes an odd one.
    const int changed = ::fchmod(created, S_IRUSR | S_IWUSR);
    ::close(created);
    if (changed != 0) throw StoreError("cannot make " + path + " private: " + std::strerror(errno));
  } else if (errno == EEXIST) {
    std::error_code error;
    fs::permissions(file, owner_only_file, error);
    if (error) throw StoreError("cannot make " + path + " private: " + error.message());
  } else {
    throw StoreError("cannot open " + path + ": " + std::strerror(errno));
  }
  for (const char* suffix : std::array{"-wal", "-shm", "-journal"}) {
    std::error_code missing;
    fs::permissions(path + suffix, owner_only_file, missing);
  }
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Access access) {
  const bool writing = access == Access::read_write;
  if (writing) make_private(path);
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(
      path.c_str(), &db,
      (writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX,
      nullptr);
  db_.reset(db);  // a failed open still hands back a handle that must be closed
  if (result != SQLITE_OK) {
    throw StoreError("cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
  }
  sqlite3_extended_result_codes(db, 1);
}

void SqliteDatabase::execute(const std::string& sql) {
  char* message = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const int result = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
  if (timer_) timer_(std::chrono::steady_clock::now() - start);
  if (result != SQLITE_OK) {
    const std::string text = message != nullptr ? message : sqlite3_errmsg(db_.get());
    sqlite3_free(message);
    throw StoreError(text);
  }
}

SqliteQuery SqliteDatabase::query(std::string_view sql) {
  auto cached = statements_.find(sql);
  if (cached == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db_.get()));
    }
    cached = statements_.emplace(std::string(sql), statement).first;
  }
  return {db_.get(), cached->second.get(), &timer_};
}

std::int64_t SqliteDatabase::last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }

bool SqliteDatabase::changed_rows() const { return sqlite3_changes(db_.get()) > 0; }

void SqliteDatabase::on_commit(std::function<void(int log_pages)> hook) {
  commit_hook_ = std::move(hook);
  sqlite3_wal_hook(
      db_.get(),
      [](void* self, sqlite3* /*db*/, const char* /*schema*/, int pages) {
        try {
          static_cast<SqliteDatabase*>(self)->commit_hook_(pages);
        } catch (...) {
          // Nothing may cross SQLite's C frames; the commit itself has succeeded.
        }
        return SQLITE_OK;
      },
      this);
}

void SqliteDatabase::copy_into(SqliteDatabase& destination, int pages) {
  execute("BEGIN; SELECT count(*) FROM sqlite_master");  // the snapshot starts with the first read
  try {
    const std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
        sqlite3_backup_init(destination.db_.get(), "main", db_.get(), "main"), &sqlite3_backup_finish);
    if (!backup) throw StoreError(sqlite3_errmsg(destination.db_.get()));
    int result = SQLITE_OK;
    while (result == SQLITE_OK) result = sqlite3_backup_step(backup.get(), pages);
    if (result != SQLITE_DONE) throw StoreError(sqlite3_errstr(result));
  } catch (...) {
    execute("ROLLBACK");
    throw;
  }
  execute("COMMIT");
}

bool SqliteDatabase::checkpoint() noexcept {
  return sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
         SQLITE_OK;
}

}  // namespace velto::relay
