#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "store/sqlite_database.hpp"

namespace velto::relay {

// Checkpoints a WAL database on a thread and connection of its own, so the writer does not wait
// while its log is copied into the database file and that file is synced.
class SqliteCheckpointer {
 public:
  explicit SqliteCheckpointer(const std::string& path);

  void request();  // from any thread; returns at once

 private:
  void run(const std::stop_token& stop);

  SqliteDatabase db_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool requested_ = false;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace velto::relay
