// The health and metrics endpoint over real sockets: what it answers, what it says when the store
// does not answer, and what it closes without an answer.
#include "ops/ops_listener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// How the fake store check behaves: it reports success, reports an error text, or keeps the
// callback and never calls it.
enum class StoreAnswer { ok, fails, never };

// Runs an OpsListener on a loopback port chosen by the system and serves it on its own I/O thread;
// its blocking client helpers use a separate io_context.
class OpsEndpoint {
 public:
  explicit OpsEndpoint(OpsBounds bounds) {
    // Port 0 lets the system pick a free port, which is read back below. The metrics source
    // returns a fixed line, and the store check reads store_ at call time, so store_answers
    // affects every later request.
    listener_ = std::make_shared<OpsListener>(
        io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
        OpsSources{[] { return std::string("velto_relay_up 1\n"); },
                   [this](std::function<void(std::optional<std::string>)> done) {
                     switch (store_.load()) {
                       case StoreAnswer::ok:
                         return done(std::nullopt);
                       case StoreAnswer::fails:
                         return done("disk I/O error");
                       case StoreAnswer::never:
                         // The callback is kept but never called, so the health request can only
                         // finish through the listener's store_timeout.
                         unanswered_.push_back(std::move(done));
                     }
                   }},
        bounds);
    // The port is read before the I/O thread starts, so connect can use it at once.
    port_ = listener_->local_endpoint().port();
    listener_->run();
    thread_ = std::thread([this] { io_.run(); });
  }
  OpsEndpoint(const OpsEndpoint&) = delete;
  OpsEndpoint& operator=(const OpsEndpoint&) = delete;
  OpsEndpoint(OpsEndpoint&&) = delete;
  OpsEndpoint& operator=(OpsEndpoint&&) = delete;
  // Without resetting the work guard and stopping io_, io_.run would not return and the join would
  // block forever.
  ~OpsEndpoint() {
    listener_->stop();
    work_.reset();
    io_.stop();
    thread_.join();
  }

  void store_answers(StoreAnswer answer) { store_ = answer; }

  [[nodiscard]] tcp::socket connect() const {
    tcp::socket socket(client_io_);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    return socket;
  }

  // Sends `request` on a new connection and reads until the endpoint closes it: its whole answer,
  // or nothing.
  [[nodiscard]] std::string exchange(const std::string& request) const {
    tcp::socket socket = connect();
    return exchange(socket, request);
  }
  // Write and read errors are not reported: a connection the endpoint closes or resets yields
  // whatever was read, possibly nothing.
  static std::string exchange(tcp::socket& socket, const std::string& request) {
    boost::system::error_code error;
    asio::write(socket, asio::buffer(request), error);
    std::string answer;
    asio::read(socket, asio::dynamic_buffer(answer), error);  // to the end, or a reset
    return answer;
  }

 private:
  mutable asio::io_context client_io_;
  asio::io_context io_;
  // Keeps io_.run from returning for lack of work until the destructor resets the guard.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::atomic<StoreAnswer> store_{StoreAnswer::ok};
  std::vector<std::function<void(std::optional<std::string>)>> unanswered_;  // on the I/O thread
  std::shared_ptr<OpsListener> listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Builds a minimal HTTP/1.1 request with only a Host header and no body.
std::string get(std::string_view target, std::string_view method = "GET") {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: relay\r\n\r\n";
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
// The body is everything after the blank line that ends the headers; an answer without that line,
// such as an empty one, gives an empty body.
std::string body(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

// Two connections at once, a 1024-byte request limit, and a 1 s limit on the store check, which
// the health text quotes.
constexpr OpsBounds bounds{.connections = 2,
                           .request_timeout = std::chrono::seconds(30),
                           .request_bytes = 1024,
                           .store_timeout = std::chrono::seconds(1)};

TEST(OpsListener, AnswersGetHealthAndGetMetricsAndNothingElse) {
  const OpsEndpoint endpoint(bounds);
  struct Case {
    std::string request;
    std::string status;
    std::string body;
  };
  // Only GET on exactly /health or /metrics is answered, and a query string on /metrics is
  // allowed. A trailing slash, other paths and other methods get 404, and HEAD gets the 404 status
  // with no body.
  const std::vector<Case> cases = {
      {get("/health"), "HTTP/1.1 200 OK", "ok\n"},
      {get("/metrics"), "HTTP/1.1 200 OK", "velto_relay_up 1\n"},
      {get("/metrics?name[]=velto_relay_up"), "HTTP/1.1 200 OK", "velto_relay_up 1\n"},
      {get("/"), "HTTP/1.1 404 Not Found", "not found\n"},
      {get("/metrics/"), "HTTP/1.1 404 Not Found", "not found\n"},
      {get("/health", "HEAD"), "HTTP/1.1 404 Not Found", ""},
      {get("/metrics", "DELETE"), "HTTP/1.1 404 Not Found", "not found\n"},
  };
  for (const Case& c : cases) {
    const std::string answer = endpoint.exchange(c.request);
    EXPECT_EQ(status_line(answer), c.status) << c.request;
    EXPECT_EQ(body(answer), c.body) << c.request;
  }
  // The metrics answer declares the Prometheus text exposition format in its Content-Type.
  EXPECT_NE(endpoint.exchange(get("/metrics"))
                .find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
            std::string::npos);
}

TEST(OpsListener, HealthSaysWhyTheStoreIsNotOk) {
  OpsEndpoint endpoint(bounds);
  endpoint.store_answers(StoreAnswer::fails);
  const std::string failed = endpoint.exchange(get("/health"));
  EXPECT_EQ(status_line(failed), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(body(failed), "store failed: disk I/O error\n");
  // With the check never calling back, the endpoint answers 503 on its own once the 1 s
  // store_timeout passes.
  endpoint.store_answers(StoreAnswer::never);
  const std::string silent = endpoint.exchange(get("/health"));
  EXPECT_EQ(status_line(silent), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(body(silent), "store did not answer within 1 s\n");
}

TEST(OpsListener, ClosesWithoutAnAnswerWhatItWillNotRead) {
  const OpsEndpoint endpoint(bounds);
  // A header of over 2000 bytes exceeds the 1024-byte request limit, so the connection is closed
  // without an answer.
  const std::string long_header = "X-Filler: " + std::string(2000, 'x') + "\r\n";
  EXPECT_EQ(endpoint.exchange("GET /health HTTP/1.1\r\n" + long_header + "\r\n"), "");
  // A request with a body and text that is not HTTP are likewise closed unanswered.
  EXPECT_EQ(endpoint.exchange("GET /health HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"), "");
  EXPECT_EQ(endpoint.exchange("NOT HTTP\r\n\r\n"), "");
}

TEST(OpsListener, ClosesAConnectionThatSendsNothingOnceItsTimeIsUp) {
  OpsBounds quick = bounds;
  // A 1 s request timeout keeps the test short; the read below blocks until the endpoint closes
  // the idle socket, which shows as end of file with nothing read.
  quick.request_timeout = std::chrono::seconds(1);
  const OpsEndpoint endpoint(quick);
  tcp::socket idle = endpoint.connect();
  std::string answer;
  boost::system::error_code error;
  asio::read(idle, asio::dynamic_buffer(answer), error);  // returns once the endpoint closes it
  EXPECT_EQ(error, asio::error::eof);
  EXPECT_EQ(answer, "");
}

// Connections past the cap are closed as soon as accepted, so the endpoint holds few descriptors
// whatever its callers do; once one closes, the next is served.
TEST(OpsListener, ServesNoMoreConnectionsAtOnceThanItsCap) {
  const OpsEndpoint endpoint(bounds);
  std::vector<tcp::socket> held;
  // Two partial requests that are never finished fill the cap of two connections.
  for (int i = 0; i < 2; ++i) {
    held.push_back(endpoint.connect());
    asio::write(held.back(), asio::buffer(std::string("GET /health HTTP/1.1\r\n")));  // and no more
  }
  // A third connection is closed at once with no answer.
  EXPECT_EQ(endpoint.exchange(get("/health")), "");
  held.front().close();
  // A slot frees only once the endpoint notices the close, so the request is retried for up to 10
  // s until one is served.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string answer;
  while (answer.empty() && std::chrono::steady_clock::now() < deadline)
    answer = endpoint.exchange(get("/health"));
  EXPECT_EQ(body(answer), "ok\n");
}

}  // namespace
}  // namespace velto::relay
