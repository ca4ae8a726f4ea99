/*
 * Serves health and metrics over plain HTTP on an endpoint of its own. OpsListener accepts
 * connections in a loop, drops those over its cap and hands the rest to a Session, which reads one
 * header-only request under a deadline, routes it by method and path, writes a single answer with
 * keep-alive off and shuts its sending side. Sessions hold the listener by shared pointer and
 * count themselves in its open_ tally from construction to destruction. A health check races the
 * store's reply against a timer, and answered_ lets only the first of them write.
 */
#include "ops/ops_listener.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <string_view>
#include <utility>

namespace velto::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Prometheus' text format, version 0.0.4.
constexpr beast::string_view metrics_type = "text/plain; version=0.0.4; charset=utf-8";
constexpr beast::string_view text_type = "text/plain; charset=utf-8";

// One connection: reads a request, answers it, closes. Counts as open in its listener until gone.
class OpsListener::Session : public std::enable_shared_from_this<Session> {
 public:
  using Socket = asio::basic_stream_socket<asio::ip::tcp, Executor>;

  // open_ counts from here; the destructor's decrement runs once the last handler holding this
  // session's shared pointer is done.
  Session(std::shared_ptr<OpsListener> listener, Socket socket)
      : listener_(std::move(listener)), stream_(std::move(socket)), store_timer_(stream_.get_executor()) {
    ++listener_->open_;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) = delete;
  Session& operator=(Session&&) = delete;
  ~Session() { --listener_->open_; }

  void start() {
    // The header cap comes from the bounds, and a zero body limit makes any request carrying a
    // body fail to read.
    parser_.header_limit(static_cast<std::uint32_t>(listener_->bounds_.request_bytes));
    parser_.body_limit(0);
    // One deadline covers the whole read; when it expires the read fails and the session ends
    // unanswered.
    stream_.expires_after(listener_->bounds_.request_timeout);
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t /*bytes*/) {
                       // On any read error, timeout or oversize included, nothing is sent, and the
                       // session goes with this lambda's copy of self.
                       if (!error) self->route();
                     });
  }

 private:
  void route() {
    const auto& request = parser_.get();
    const beast::string_view target = request.target();
    // The query string is dropped, so /metrics?x=1 routes as /metrics; with no '?', find gives
    // npos and substr keeps the whole target.
    const std::string_view path = std::string_view(target.data(), target.size()).substr(0, target.find('?'));
    // Only GET is served; any other method, HEAD included, gets a 404, which for HEAD is sent
    // without a body.
    if (request.method() != http::verb::get) return answer(http::status::not_found, "not found\n", text_type);
    if (path == "/metrics") return answer(http::status::ok, listener_->sources_.metrics_page(), metrics_type);
    if (path == "/health") return check_health();
    answer(http::status::not_found, "not found\n", text_type);
  }

  // Whichever comes first answers: the store, or the deadline.
  void check_health() {
    // The timer and the store check start together; whichever handler runs first answers, and the
    // other sees answered_ and returns.
    store_timer_.expires_after(listener_->bounds_.store_timeout);
    store_timer_.async_wait([self = shared_from_this()](beast::error_code cancelled) {
      if (cancelled || self->answered_) return;
      self->answer(http::status::service_unavailable,
                   "store did not answer within " +
                       std::to_string(self->listener_->bounds_.store_timeout.count()) + " s\n",
                   text_type);
    });
    listener_->sources_.check_store([self = shared_from_this()](std::optional<std::string> failure) {
      if (self->answered_) return;
      // Cancelling makes the timer's handler run with an error, so it returns without writing.
      self->store_timer_.cancel();
      if (failure)
        return self->answer(http::status::service_unavailable, "store failed: " + *failure + "\n", text_type);
      self->answer(http::status::ok, "ok\n", text_type);
    });
  }

  void answer(http::status status, std::string body, beast::string_view content_type) {
    answered_ = true;
    response_.result(status);
    // Answers in the request's HTTP version; keep_alive(false) sets Connection: close.
    response_.version(parser_.get().version());
    response_.set(http::field::server, "velto-relay");
    response_.set(http::field::content_type, content_type);
    response_.set(http::field::cache_control, "no-store");
    response_.keep_alive(false);
    if (parser_.get().method() != http::verb::head) response_.body() = std::move(body);  // a HEAD's has none
    // Sets Content-Length from the body, or to zero for HEAD.
    response_.prepare_payload();
    // A fresh deadline for writing the answer.
    stream_.expires_after(listener_->bounds_.request_timeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code /*error*/, std::size_t) {
                        beast::error_code ignored;
                        // Write errors are ignored: the sending side is shut either way, and the
                        // socket closes when the session is destroyed.
                        self->stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                      });
  }

  std::shared_ptr<OpsListener> listener_;
  beast::basic_stream<asio::ip::tcp, Executor> stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  http::response<http::string_body> response_;
  Timer store_timer_;
  bool answered_ = false;
};

OpsListener::OpsListener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, OpsSources sources,
                         OpsBounds bounds)
    : io_(io),
      acceptor_(io.get_executor()),
      retry_(io.get_executor()),
      sources_(std::move(sources)),
      bounds_(bounds) {
  // Setup is synchronous, so a failure to open, bind or listen throws out of the constructor.
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
}

void OpsListener::run() { do_accept(); }

void OpsListener::stop() {
  // Posted so that close and cancel run on the acceptor's executor; the pending accept then
  // completes with the acceptor closed and the loop stops.
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->acceptor_.close(ignored);
    self->retry_.cancel();
  });
}

// Over its cap a connection is closed at once: this endpoint must never hold the descriptors the
// relay's clients need.
void OpsListener::do_accept() {
  acceptor_.async_accept(io_.get_executor(), [self = shared_from_this()](boost::system::error_code error,
                                                                         Session::Socket socket) {
    // After stop the acceptor is closed, so no further accept or retry is started.
    if (!self->acceptor_.is_open()) return;
    if (error) {  // out of descriptors, say: try again shortly rather than spin
      self->retry_.expires_after(std::chrono::milliseconds(100));
      self->retry_.async_wait([self](boost::system::error_code cancelled) {
        if (!cancelled) self->do_accept();
      });
      return;
    }
    // At the cap the socket never reaches a Session and closes when this handler returns; with a
    // cap of 0 every connection is closed.
    if (self->open_ < self->bounds_.connections) std::make_shared<Session>(self, std::move(socket))->start();
    self->do_accept();
  });
}

}  // namespace velto::relay
