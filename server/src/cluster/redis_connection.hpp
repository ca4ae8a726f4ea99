#pragma once
#include <hiredis/read.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/cluster_settings.hpp"
#include "cluster/redis_reply.hpp"

namespace velto::relay {

// One connection to Redis on an Asio socket, read with hiredis' protocol reader. Commands go out in
// order and their replies are matched to them in order; on a subscriber's connection every reply is
// a push instead. Every call and callback is on the I/O thread. Once lost it stays lost: the owner
// makes a new one to try again.
class RedisConnection : public std::enable_shared_from_this<RedisConnection> {
 public:
  using Reply = std::function<void(const RedisReply* reply)>;  // null: lost before the reply came
  struct Handlers {
    std::function<void()> connected;
    std::function<void(const RedisReply& push)> pushed;  // a subscriber's connection only
    std::function<void(std::string_view why)> lost;      // once, and nothing is called after it
  };
  enum class Mode : std::uint8_t { commands, pushes };

  RedisConnection(boost::asio::io_context& io, Mode mode, Handlers handlers);
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;
  RedisConnection(RedisConnection&&) = delete;
  RedisConnection& operator=(RedisConnection&&) = delete;
  ~RedisConnection() = default;

  void open(const BusAddress& address, std::chrono::milliseconds timeout);
  // Sent once connected, after the commands before it; `done` may be empty.
  void command(const std::vector<std::string_view>& args, Reply done = {});
  // Runs `done` once every command sent so far has its reply, or the connection is lost.
  void when_answered(std::function<void()> done);
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> oldest_unanswered() const;
  // Fails whatever waits for a reply, then calls `lost`.
  void close(std::string_view why);
  // Closes without calling anything back: its owner is going away.
  void abandon();

 private:
  struct Waiting {
    Reply done;
    std::chrono::steady_clock::time_point sent_at;
    std::vector<std::function<void()>> then;
  };
  struct FreeReader {
    void operator()(redisReader* reader) const { redisReaderFree(reader); }
  };

  void connected();
  void read();
  void write();
  void dispatch(const RedisReply& reply);

  boost::asio::ip::tcp::socket socket_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer connect_timer_;
  const Mode mode_;
  Handlers handlers_;
  std::unique_ptr<redisReader, FreeReader> reader_;
  std::array<char, std::size_t{16} * 1024> input_{};
  std::string writing_;  // being written
  std::string output_;   // waiting for the write in flight
  std::deque<Waiting> waiting_;
  bool open_ = false;
  bool closed_ = false;
};

}  // namespace velto::relay
