#pragma once
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velto::relay {

// What the operations endpoint serves, read on the relay's I/O thread.
struct OpsSources {
  std::function<std::string()> metrics_page;
  // Asks the store a trivial question; the answer is what failed, or nothing.
  std::function<void(std::function<void(std::optional<std::string> failure)>)> check_store;
};

struct OpsBounds {
  std::size_t connections = 0;           // at once; more are closed as soon as accepted
  std::chrono::seconds request_timeout;  // to read a request and write its answer
  std::size_t request_bytes = 0;         // a request's line and headers together
  std::chrono::seconds store_timeout;    // for the store's answer to a health check
};

// Plain HTTP on an address of its own: GET /health says "ok" when the store answers, GET /metrics
// shows the metrics; anything else is not found. One request per connection. Runs on the relay's
// I/O thread.
class OpsListener : public std::enable_shared_from_this<OpsListener> {
 public:
  // Throws boost::system::system_error when the address cannot be bound.
  OpsListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, OpsSources sources,
              OpsBounds bounds);

  [[nodiscard]] boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  void run();
  void stop();  // from any thread

 private:
  using Executor = boost::asio::io_context::executor_type;
  using Timer =
      boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                        boost::asio::wait_traits<std::chrono::steady_clock>, Executor>;
  class Session;
  void do_accept();

  boost::asio::io_context& io_;
  boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, Executor> acceptor_;
  Timer retry_;
  OpsSources sources_;
  OpsBounds bounds_;
  std::size_t open_ = 0;
};

}  // namespace velto::relay
