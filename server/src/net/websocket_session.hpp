#pragma once
#include <atomic>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/event_log.hpp"
#include "domain/limits.hpp"
#include "net/connection_gate.hpp"
#include "net/frame_reader.hpp"
#include "net/keep_alive.hpp"
#include "net/outgoing_queue.hpp"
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
// (shared_from_this). Beast answers the opening handshake; from then on the session reads frames
// itself (FrameReader) and writes the relay's frames as they were built, once for every receiver:
// straight into the socket when it takes them, otherwise queued and written together once it has
// room, within a byte cap. Idle, it holds no read buffer and no queue. Runs on the relay's I/O
// thread, and so do the relay's calls to send and close.
template <class NextLayer>
class WebSocketSession final : public Connection,
                               public SendBudget::Member,
                               public std::enable_shared_from_this<WebSocketSession<NextLayer>> {
 public:
  // A TLS session takes the server's TLS context; a plain one none.
  WebSocketSession(SessionServices services, ConnectionGate::Slot slot, PeerAddress address,
                   SessionSocket&& socket, boost::asio::ssl::context* tls = nullptr);
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;
  WebSocketSession(WebSocketSession&&) = delete;
  WebSocketSession& operator=(WebSocketSession&&) = delete;
  ~WebSocketSession() override;

  void start();
  void send(const SharedFrame& frame) override;
  void reply(const SharedFrame& frame) override;
  void close(CloseCode code) override;
  void signed_in() override;
  void drop_over_budget() override;

 private:
  static constexpr bool over_tls = std::is_same_v<NextLayer, TlsStream>;
  struct Handshake;
  enum class State : std::uint8_t {
    opening,       // TLS and WebSocket handshakes
    open,          // serving
    closing,       // our close frame is queued: reading on, serving nothing, for the client's
    tearing_down,  // both close frames are settled: once ours is written the stream ends
    ended,         // the relay has been told
  };

  // The opening handshake.
  void on_tls_handshake(boost::system::error_code error);
  void read_request();
  void on_request(boost::system::error_code error);
  void on_accept(boost::system::error_code error);
  void handshake_failed(std::string_view stage, boost::system::error_code error);
  // Reading.
  void read_loop();
  [[nodiscard]] bool serve_buffered();
  [[nodiscard]] bool handle(FrameReader::Event event);
  [[nodiscard]] bool serve(const FrameReader::Message& message);
  [[nodiscard]] bool read_now();
  void read_later();
  void wait_readable();
  void on_read(boost::system::error_code error, std::size_t bytes);
  char* read_space();
  void release_read_buffer();
  // Writing.
  bool enqueue(const SharedFrame& frame);  // false: refused, or the connection was dropped instead
  void write_queued();
  void on_writable(boost::system::error_code error);
  void on_written(boost::system::error_code error, std::size_t bytes);
  void written(std::size_t bytes);
  void write_failed(boost::system::error_code error);
  void discard_queue();
  // Closing.
  void begin_close(std::uint16_t code, std::string reason);
  void answer_close(std::uint16_t code);
  void fail(const FrameReader::Failure& failure);
  void send_close_frame(std::uint16_t code, std::string_view reason);
  void end_stream_when_written();
  void close_socket();
  void drop(std::string reason);
  void finish(boost::system::error_code error);
  // The watchdog: the sign-in deadline, keep-alive pings and the idle timeout, the close handshake's
  // bound.
  void watch_until(std::chrono::steady_clock::time_point when);
  void on_watchdog();

  SessionServices services_;
  ConnectionGate::Slot slot_;
  PeerAddress address_;
  NextLayer stream_;
  std::unique_ptr<Handshake> handshake_;  // until the WebSocket is open
  SessionTimer timer_;                    // bounds the opening handshake, then paces reads
  SessionTimer watchdog_;
  RequestPacer pacer_;
  FrameReader reader_;
  std::unique_ptr<char[]> read_buffer_;  // NOLINT(*-avoid-c-arrays): raw bytes, made only while reading
  std::size_t read_begin_ = 0;
  std::size_t read_end_ = 0;
  OutgoingQueue queue_;
  std::size_t in_flight_ = 0;  // frames a TLS write is reading
  std::chrono::steady_clock::time_point sign_in_by_;
  KeepAlive keep_alive_;
  ConnectionId id_{};
  State state_ = State::opening;
  bool drained_ = false;  // the last read emptied the socket, and nothing ran in between since
  bool writing_ = false;  // a wait for room or a TLS write is pending
  bool close_sent_ = false;
  bool stream_ended_ = false;  // our side of the TCP stream
  bool socket_closed_ = false;
  bool signed_in_ = false;
  std::string close_reason_;
};

extern template class WebSocketSession<PlainStream>;
extern template class WebSocketSession<TlsStream>;

}  // namespace velto::relay
