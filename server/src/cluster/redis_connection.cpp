/*
 * Speaks Redis' protocol over one TCP socket. open resolves and connects under a timer; connected
 * then starts the read loop and sends any commands queued meanwhile. Commands are encoded into
 * output_ and written one batch at a time by swapping it into writing_; in command mode each gets
 * a Waiting entry, and each reply read off the socket answers the oldest. Every async handler
 * holds a shared_ptr to the connection and returns once closed_ is set, so close and abandon end
 * all further work while queued callbacks still find the object alive.
 */
#include "cluster/redis_connection.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <new>
#include <utility>

namespace velto::relay {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// hiredis allocates each reply it parses; this deleter frees it after dispatch.
struct FreeReply {
  void operator()(void* reply) const { freeReplyObject(reply); }
};

// A command in Redis' protocol: an array of bulk strings.
void append_command(std::string& out, const std::vector<std::string_view>& args) {
  // {"PING"} becomes "*1\r\n$4\r\nPING\r\n"; lengths count bytes, so an argument may hold any
  // bytes, CR LF included.
  out.append("*").append(std::to_string(args.size())).append("\r\n");
  for (const std::string_view arg : args) {
    out.append("$").append(std::to_string(arg.size())).append("\r\n").append(arg).append("\r\n");
  }
}

}  // namespace

RedisConnection::RedisConnection(asio::io_context& io, Mode mode, Handlers handlers)
    : socket_(io),
      resolver_(io),
      connect_timer_(io),
      mode_(mode),
      handlers_(std::move(handlers)),
      reader_(redisReaderCreate()) {
  // redisReaderCreate gives null when it cannot allocate.
  if (!reader_) throw std::bad_alloc();
}

void RedisConnection::open(const BusAddress& address, std::chrono::milliseconds timeout) {
  auto self = shared_from_this();
  connect_timer_.expires_after(timeout);
  // Closes only if still unconnected; connected cancels the timer, and a cancelled wait arrives
  // with an error.
  connect_timer_.async_wait([self, timeout](error_code error) {
    if (!error && !self->open_) {
      self->close("no connection within " + std::to_string(timeout.count()) + " ms");
    }
  });
  resolver_.async_resolve(address.host, std::to_string(address.port),
                          [self](error_code error, const tcp::resolver::results_type& found) {
                            // The connect timer may have closed the connection while resolution
                            // was pending; the result is then ignored.
                            if (self->closed_) return;
                            if (error) return self->close("cannot resolve the host: " + error.message());
                            asio::async_connect(self->socket_, found,
                                                [self](error_code failed, const tcp::endpoint& /*endpoint*/) {
                                                  if (self->closed_) return;
                                                  if (failed)
                                                    return self->close("cannot connect: " + failed.message());
                                                  self->connected();
                                                });
                          });
}

void RedisConnection::connected() {
  open_ = true;
  connect_timer_.cancel();
  error_code ignored;
  // Small commands such as PING go out at once rather than being held for coalescing; a failure
  // only costs latency, so it is ignored.
  socket_.set_option(tcp::no_delay(true), ignored);
  read();
  // Sends the commands queued before the connection was made.
  write();
  if (handlers_.connected) handlers_.connected();
}

void RedisConnection::command(const std::vector<std::string_view>& args, Reply done) {
  if (closed_) {
    if (done) done(nullptr);
    return;
  }
  append_command(output_, args);
  // On a pushes connection no slot is kept, since dispatch hands every reply to pushed; the
  // timestamp feeds oldest_unanswered.
  if (mode_ == Mode::commands) waiting_.push_back({std::move(done), std::chrono::steady_clock::now(), {}});
  write();
}

void RedisConnection::when_answered(std::function<void()> done) {
  // Replies come in order, so the newest command's reply comes last; with none outstanding done
  // runs now.
  if (waiting_.empty()) return done();
  waiting_.back().then.push_back(std::move(done));
}

std::optional<std::chrono::steady_clock::time_point> RedisConnection::oldest_unanswered() const {
  if (waiting_.empty()) return std::nullopt;
  return waiting_.front().sent_at;
}

void RedisConnection::write() {
  // One write at a time: while writing_ is in flight new commands gather in output_ and go as the
  // next batch.
  if (!open_ || closed_ || !writing_.empty() || output_.empty()) return;
  writing_.swap(output_);
  asio::async_write(socket_, asio::buffer(writing_),
                    [self = shared_from_this()](error_code error, std::size_t) {
                      if (self->closed_) return;
                      if (error) return self->close("cannot write: " + error.message());
                      self->writing_.clear();
                      self->write();
                    });
}

void RedisConnection::read() {
  socket_.async_read_some(
      asio::buffer(input_), [self = shared_from_this()](error_code error, std::size_t bytes) {
        if (self->closed_) return;
        if (error) {
          return self->close(error == asio::error::eof ? std::string("closed by Redis")
                                                       : "cannot read: " + error.message());
        }
        // One read may hold part of a reply or several; the loop takes each complete reply and
        // stops when the reader gives null.
        if (redisReaderFeed(self->reader_.get(), self->input_.data(), bytes) != REDIS_OK) {
          return self->close("unreadable reply");
        }
        for (;;) {
          void* raw = nullptr;
          if (redisReaderGetReply(self->reader_.get(), &raw) != REDIS_OK)
            return self->close("unreadable reply");
          if (raw == nullptr) break;
          // The hiredis reply is freed once dispatch returns.
          const std::unique_ptr<void, FreeReply> owned(raw);
          self->dispatch(RedisReply::from(*static_cast<const redisReply*>(raw)));
          // A handler may have closed the connection; reading stops then.
          if (self->closed_) return;
        }
        self->read();
      });
}

void RedisConnection::dispatch(const RedisReply& reply) {
  if (mode_ == Mode::pushes) {
    if (handlers_.pushed) handlers_.pushed(reply);
    return;
  }
  // A reply no command waits for means replies and commands are out of step, so the connection is
  // dropped.
  if (waiting_.empty()) return close("a reply no command asked for");
  Waiting answered = std::move(waiting_.front());
  waiting_.pop_front();
  if (answered.done) answered.done(&reply);
  for (const auto& then : answered.then) then();
}

void RedisConnection::close(std::string_view why) {
  if (closed_) return;
  closed_ = true;
  error_code ignored;
  socket_.close(ignored);
  resolver_.cancel();
  connect_timer_.cancel();
  // closed_ is set first, so a callback that sends a command gets null at once instead of queuing
  // it.
  for (Waiting& failed : std::exchange(waiting_, {})) {
    if (failed.done) failed.done(nullptr);
    for (const auto& then : failed.then) then();
  }
  // Handlers are emptied before lost runs, so lost fires at most once and nothing fires after it.
  const Handlers handlers = std::exchange(handlers_, {});
  if (handlers.lost) handlers.lost(why);
}

void RedisConnection::abandon() {
  handlers_ = {};
  // Unlike close, waiting callbacks are dropped without being called, since their owner is going
  // away.
  waiting_.clear();
  closed_ = true;
  error_code ignored;
  socket_.close(ignored);
  resolver_.cancel();
  connect_timer_.cancel();
}

}  // namespace velto::relay
