#include "store/sqlite_checkpointer.hpp"

namespace velto::relay {

SqliteCheckpointer::SqliteCheckpointer(const std::string& path) : db_(path) {
  // Until it has read the file, a new connection does not know about the log and checkpoints nothing.
  db_.execute("PRAGMA journal_mode = WAL");
  thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

void SqliteCheckpointer::request() {
  {
    const std::scoped_lock lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

void SqliteCheckpointer::run(const std::stop_token& stop) {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return requested_; })) return;
      requested_ = false;
    }
    db_.checkpoint();  // when it fails, the next commit asks again
  }
}

}  // namespace velto::relay
