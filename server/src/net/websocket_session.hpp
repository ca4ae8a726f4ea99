#pragma once
#include <atomic>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/event_log.hpp"
#include "domain/limits.hpp"
#include "net/connection_gate.hpp"
#include "net/peer_address.hpp"
#include "net/relay_runner.hpp"
#include "net/request_pacer.hpp"
#include "net/send_budget.hpp"
#include "ops/metrics.hpp"

namespace velto::relay {

// Every session runs on the relay's one I/O thread, on the I/O context's own executor: no strands,
// and an executor small enough that Asio's type-erased wrappers of it need no allocation.
using SessionExecutor = boost::asio::io_context::executor_type;
using SessionSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, SessionExecutor>;
using PlainStream = SessionSocket;
using TlsStream = boost::beast::ssl_stream<SessionSocket>;

// What every session shares.
struct SessionServices {
  RelayRunner& runner;
  const Limits& limits;
  EventLog& log;
  std::atomic<std::size_t>& live_sessions;
  ConnectionGate& gate;
  SendBudget& send_budget;
  Metrics& metrics;
};

using SessionTimer =
    boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                      boost::asio::wait_traits<std::chrono::steady_clock>, SessionExecutor>;

// One client's WebSocket, plain or over TLS, kept alive by its pending operations
// (shared_from_this). Reads one text frame at a time, hands it decoded to the relay, and writes
// what the relay sends through a single-writer queue with a byte cap. Runs on the relay's I/O
// thread, and so do the relay's calls to send and close.
template <class NextLayer>
class WebSocketSession final : public Connection,
                               public SendBudget::Member,
                               public std::enable_shared_from_this<WebSocketSession<NextLayer>> {
 public:
  // A TLS session takes the server's TLS context as well.
  template <class... TlsContext>
  WebSocketSession(SessionServices services, ConnectionGate::Slot slot, PeerAddress address,
                   SessionSocket&& socket, TlsContext&... tls)
      : services_(services),
        slot_(std::move(slot)),
        address_(std::move(address)),
        ws_(std::move(socket), tls...),
        timer_(ws_.get_executor()),
        sign_in_timer_(ws_.get_executor()),
        pacer_(services.limits, std::chrono::steady_clock::now()) {
    ++services_.live_sessions;
  }
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;
  WebSocketSession(WebSocketSession&&) = delete;
  WebSocketSession& operator=(WebSocketSession&&) = delete;
  ~WebSocketSession() override;

  void start();
  void send(SharedText text) override;
  void reply(SharedText text) override;
  void close(CloseCode code) override;
  void signed_in() override;
  void drop_over_budget() override;

 private:
  void start_sign_in_deadline();
  void on_tls_handshake(boost::beast::error_code error);
  void do_accept();
  void on_accept(boost::beast::error_code error);
  void do_read();
  void on_read_start(boost::beast::error_code error, std::size_t bytes);
  void on_read(boost::beast::error_code error, std::size_t bytes);
  void pace_next_read();
  bool enqueue(SharedText text);  // false: the connection was dropped instead
  void do_write();
  void on_write(boost::beast::error_code error, std::size_t bytes);
  void begin_close(CloseCode code, std::string_view reason);
  void do_close(CloseCode code);
  void drop(std::string_view reason);
  void discard_queue(std::size_t keep);
  void finish(boost::beast::error_code error);

  SessionServices services_;
  ConnectionGate::Slot slot_;
  PeerAddress address_;
  boost::beast::websocket::stream<NextLayer, /*deflateSupported=*/false> ws_;  // no compression: less memory
  boost::beast::flat_buffer buffer_;                                           // empty between messages
  SessionTimer timer_;  // bounds the TLS handshake, then paces reads
  SessionTimer sign_in_timer_;
  RequestPacer pacer_;
  std::vector<SharedText> queue_;  // frames from queue_head_ on are unsent
  std::size_t queue_head_ = 0;
  std::size_t queued_bytes_ = 0;
  ConnectionId id_{};
  bool opened_ = false;
  bool writing_ = false;
  bool closing_ = false;
  std::optional<CloseCode> close_when_written_;
  std::string close_reason_;
};

extern template class WebSocketSession<PlainStream>;
extern template class WebSocketSession<TlsStream>;

}  // namespace velto::relay
