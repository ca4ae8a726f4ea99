#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "temp_dir.hpp"

namespace velto::test_support {

// A throwaway Redis server on a free loopback port, keeping nothing on disk. Stopped with the
// object, or with the test's main thread should that die first. A missing redis-server is an
// error, never a skip.
class RedisServer {
 public:
  RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;
  RedisServer(RedisServer&&) = delete;
  RedisServer& operator=(RedisServer&&) = delete;
  ~RedisServer();

  // As a crash would: everything it held is gone.
  void stop();
  // Again on the same port, empty.
  void start();
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  bool start_on(std::uint16_t port);

  std::string program_;
  TempDir dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace velto::test_support
