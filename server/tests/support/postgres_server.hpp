#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace velto::test_support {

// A throwaway PostgreSQL server: a cluster of its own in a temporary folder, listening on a free
// loopback port and on a Unix socket in that folder, without fsync. PostgreSQL refuses to run as
// root, so when the tests do, it runs as "nobody". Stopped (and its folder removed) with the object,
// or with the test process should that die first. Missing PostgreSQL is an error, never a skip.
class PostgresServer {
 public:
  PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  PostgresServer(PostgresServer&&) = delete;
  PostgresServer& operator=(PostgresServer&&) = delete;
  ~PostgresServer();

  std::string new_database();  // a new, empty one; its name
  // The URL that reaches a database over the Unix socket.
  [[nodiscard]] std::string url(const std::string& database) const;
  [[nodiscard]] std::string socket_directory() const { return dir_.path().string(); }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Runs statements as the superuser, for a test to look at or spoil a database.
  void execute(const std::string& database, const std::string& sql) const;

 private:
  void start();

  std::filesystem::path bin_;
  TempDir dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  int databases_ = 0;
};

// The test binary's one server, started on first use.
PostgresServer& shared_postgres();

}  // namespace velto::test_support
