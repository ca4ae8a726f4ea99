// The relay's store path (SqliteStore::add_guild_message, 100 per batch) against raw SQLite
// inserts into the same table, with the same pragmas, 100 per transaction. Neither writer
// checkpoints: the store leaves that to a thread of its own, and the raw writer is spared it too.
// Rounds alternate so both see the same disk and cache; prints the median rate of each.
//   velto-relay-store-bench DIR [MESSAGES] [ROUNDS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/sqlite_store.hpp"

namespace {

// Each transaction in both writers inserts this many rows; main keeps the message count at no less
// than one batch.
constexpr int batch_size = 100;
// One shared 150-byte body for every row; being a global, it outlives the SQLITE_STATIC binding
// that points into it.
const std::string content(150, 'm');

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// SQLITE_DONE is accepted so an insert's sqlite3_step passes; any other code throws with the
// connection's message.
void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// Messages per second through the relay's store.
double store_rate(const std::filesystem::path& file, int messages) {
  // Setup runs in its own batch before the timer starts; a file already holding "owner" makes
  // create_user fail and the function throw.
  velto::relay::SqliteStore store(file.string());
  store.begin_batch();
  const auto owner = store.create_user({"owner", "x", "", "", ""});
  const bool created = owner && store.create_guild("Bench0000guild", "Bench", *owner, "general");
  store.commit_batch();
  if (!created) throw std::runtime_error("could not set up the store");
  // The guild's first channel, the one create_guild was given as "general".
  const auto channel = store.guild("Bench0000guild")->channels.front().id;
  const auto start = std::chrono::steady_clock::now();
  for (int sent = 0; sent < messages; sent += batch_size) {
    store.begin_batch();
    for (int i = 0; i < batch_size; ++i) store.add_guild_message(channel, *owner, content, 1700000000);
    store.commit_batch();
  }
  // Messages over elapsed seconds: 20000 in 0.5 s gives 40000.
  return messages / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Messages per second through bare sqlite3 calls on the same table shape.
double raw_rate(const std::filesystem::path& file, int messages) {
  sqlite3* opened = nullptr;
  const int code = sqlite3_open(file.c_str(), &opened);
  // The handle is wrapped before checking the code, since sqlite3_open can return a handle even on
  // failure, and sqlite3_errmsg reads its message from it.
  const std::unique_ptr<sqlite3, CloseDb> db(opened);
  check(code, db.get());
  // wal_autocheckpoint = 0 turns off automatic checkpoints, so this writer never pays for one
  // while timed.
  check(sqlite3_exec(db.get(),
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
                     "PRAGMA wal_autocheckpoint = 0;"
                     "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE);"
                     "CREATE TABLE channels (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                     "CREATE TABLE guild_messages (id INTEGER PRIMARY KEY,"
                     " channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,"
                     " sender_id INTEGER NOT NULL REFERENCES users(id),"
                     " content TEXT NOT NULL, timestamp INTEGER NOT NULL);"
                     "CREATE INDEX guild_messages_by_channel ON guild_messages(channel_id, id);"
                     "INSERT INTO users VALUES (1, 'owner'); INSERT INTO channels VALUES (1, 'general');",
                     nullptr, nullptr, nullptr),
        db.get());
  sqlite3_stmt* prepared = nullptr;
  check(sqlite3_prepare_v2(db.get(),
                           "INSERT INTO guild_messages (channel_id, sender_id, content, timestamp)"
                           " VALUES (?, ?, ?, ?)",
                           -1, &prepared, nullptr),
        db.get());
  const std::unique_ptr<sqlite3_stmt, Finalize> insert(prepared);
  const auto start = std::chrono::steady_clock::now();
  for (int sent = 0; sent < messages; sent += batch_size) {
    check(sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), db.get());
    for (int i = 0; i < batch_size; ++i) {
      sqlite3_bind_int64(insert.get(), 1, 1);
      sqlite3_bind_int64(insert.get(), 2, 1);
      sqlite3_bind_text(insert.get(), 3, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert.get(), 4, 1700000000);
      check(sqlite3_step(insert.get()), db.get());
      // Reset returns the statement to its start so it can run again; each iteration binds all
      // four parameters anew.
      sqlite3_reset(insert.get());
    }
    check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
  }
  return messages / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its argument by value and sorts that copy; with an even count it picks the upper middle,
// e.g. index 2 of four. rounds is at least 1, so values is never empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 2) {
    std::fputs("usage: velto-relay-store-bench DIR [MESSAGES] [ROUNDS]\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = args[1];
  // atoi gives 0 for text that is not a number, so the count falls back to one batch: "50" becomes
  // 100.
  const int messages = args.size() > 2 ? std::max(batch_size, std::atoi(args[2])) : 20000;
  const int rounds = args.size() > 3 ? std::max(1, std::atoi(args[3])) : 5;
  try {
    std::vector<double> store;
    std::vector<double> raw;
    for (int round = 0; round < rounds; ++round) {
      const auto tag = std::to_string(round);
      // Each round writes new files, store-N.db and raw-N.db, so both writers start from an empty
      // database, the store first and then the raw writer.
      store.push_back(store_rate(dir / ("store-" + tag + ".db"), messages));
      raw.push_back(raw_rate(dir / ("raw-" + tag + ".db"), messages));
    }
    std::printf("store_msgs_per_s=%.0f raw_msgs_per_s=%.0f\n", median(store), median(raw));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "store benchmark failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
