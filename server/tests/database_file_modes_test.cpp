/*
 * Checks that the SQLite store keeps its data directory at mode 0700, and the database and its
 * -wal and -shm files at 0600, even when the process umask would let group and others read. It
 * also checks that reopening a database tightens files found looser. The RAII Umask sets the mask
 * for one test and restores the previous one on destruction.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace velto::relay {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Masking with perms::mask keeps all twelve mode bits, so an exact comparison also fails on a
// stray set-uid, set-gid or sticky bit.
fs::perms mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Sets the process umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  Umask(Umask&&) = delete;
  Umask& operator=(Umask&&) = delete;
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

constexpr auto owner_rw = fs::perms::owner_read | fs::perms::owner_write;

TEST(DatabaseFileModes, AreOwnerOnlyUnderAPermissiveUmask) {
  // 022 still lets group and others read new files, so the owner-only modes expected below cannot
  // come from the mask itself.
  const Umask permissive(022);
  const TempDir dir;
  const fs::path directory = dir.path() / "data";
  const fs::path db = directory / "relay.db";
  SqliteStore store(db.string());
  store.create_user({"alice", "h", "", "", ""});  // writes, so the log and shared memory exist

  EXPECT_EQ(mode(directory), fs::perms::owner_all);
  for (const char* name : {"relay.db", "relay.db-wal", "relay.db-shm"}) {
    ASSERT_TRUE(fs::exists(directory / name)) << name;
    EXPECT_EQ(mode(directory / name), owner_rw) << name;
  }
}

TEST(DatabaseFileModes, AnExistingReadableDatabaseIsTightenedAtStart) {
  const Umask permissive(022);
  const TempDir dir;
  const fs::path db = dir.path() / "relay.db";
  { SqliteStore created(db.string()); }
  fs::permissions(
      db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The empty -wal file is made by the test, not by the store, so it checks that reopening
  // tightens a log the store did not write this run.
  const std::ofstream stale_log(db.string() + "-wal");  // an empty log left world-readable
  fs::permissions(db.string() + "-wal",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  SqliteStore reopened(db.string());
  EXPECT_EQ(mode(db), owner_rw);
  EXPECT_EQ(mode(db.string() + "-wal"), owner_rw);
}

}  // namespace
}  // namespace velto::relay
