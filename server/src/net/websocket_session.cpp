#include "net/websocket_session.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstring>
#include <utility>

#include "wire/request_decoder.hpp"

namespace velto::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

// The opening request, its headers included.
constexpr std::size_t max_request_bytes = 8192;
// What one read takes from the socket: most requests fit in one, and so does whatever came behind
// the opening request.
constexpr std::size_t read_chunk = 8192;
static_assert(read_chunk >= max_request_bytes);
// A close frame's payload: the code, then a reason of at most 123 bytes.
constexpr std::size_t max_close_reason = 123;
constexpr std::uint16_t normal_closure = 1000;

// A plain stream is the socket itself; a TLS one takes the server's context as well.
template <class NextLayer>
NextLayer open_stream(SessionSocket&& socket, asio::ssl::context* tls) {
  if constexpr (std::is_same_v<NextLayer, TlsStream>) {
    return NextLayer(std::move(socket), *tls);
  } else {
    static_cast<void>(tls);
    return std::move(socket);
  }
}

bool would_block(error_code error) {
  return error == asio::error::would_block || error == asio::error::try_again;
}

std::string by_the_client(std::optional<std::uint16_t> code) {
  return code ? "by the client (" + std::to_string(*code) + ")" : "by the client";
}

}  // namespace

// Beast's part: reading the client's upgrade request and answering it. The WebSocket stream works
// on the session's own stream and is gone, with its buffers, once the connection is open.
template <class NextLayer>
struct WebSocketSession<NextLayer>::Handshake {
  explicit Handshake(NextLayer& stream) : buffer(max_request_bytes), ws(stream) {}

  beast::flat_buffer buffer;
  beast::http::request_parser<beast::http::empty_body> parser;
  websocket::stream<NextLayer&, /*deflateSupported=*/false> ws;
};

template <class NextLayer>
WebSocketSession<NextLayer>::WebSocketSession(SessionServices services, ConnectionGate::Slot slot,
                                              PeerAddress address, SessionSocket&& socket,
                                              asio::ssl::context* tls)
    : services_(services),
      slot_(std::move(slot)),
      address_(std::move(address)),
      stream_(open_stream<NextLayer>(std::move(socket), tls)),
      timer_(stream_.get_executor()),
      watchdog_(stream_.get_executor()),
      pacer_(services.limits, std::chrono::steady_clock::now()),
      reader_(services.limits.max_frame_bytes),
      keep_alive_(services.limits.idle_timeout, std::chrono::steady_clock::now()) {
  ++services_.live_sessions;
}

template <class NextLayer>
WebSocketSession<NextLayer>::~WebSocketSession() {
  services_.send_budget.forget(*this);
  --services_.live_sessions;
}

template <class NextLayer>
void WebSocketSession<NextLayer>::start() {
  asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
    // TLS and the upgrade request together have this long.
    self->timer_.expires_after(self->services_.limits.handshake_timeout);
    self->timer_.async_wait([self](error_code cancelled) {
      if (!cancelled && self->state_ == State::opening) self->close_socket();
    });
    self->handshake_ = std::make_unique<Handshake>(self->stream_);
    if constexpr (over_tls) {
      self->stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self](error_code error) { self->on_tls_handshake(error); });
    } else {
      self->read_request();
    }
  });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_tls_handshake(error_code error) {
  if (error) {
    services_.log.server_event("TLS handshake failed from " + address_.shown + ": " + error.message());
    return;
  }
  read_request();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::read_request() {
  Handshake& handshake = *handshake_;
  handshake.parser.header_limit(max_request_bytes);
  beast::http::async_read(stream_, handshake.buffer, handshake.parser,
                          [self = this->shared_from_this()](error_code error, std::size_t /*bytes*/) {
                            self->on_request(error);
                          });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_request(error_code error) {
  if (error) return handshake_failed("WebSocket", error);
  websocket::stream<NextLayer&, false>& ws = handshake_->ws;
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "velto-relay"); }));
  // Refuses what is no WebSocket upgrade with an HTTP error of its own.
  ws.async_accept(handshake_->parser.get(),
                  [self = this->shared_from_this()](error_code accepted) { self->on_accept(accepted); });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::handshake_failed(std::string_view stage, error_code error) {
  services_.log.server_event(std::string(stage) + " handshake failed from " + address_.shown + ": " +
                             error.message());
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_accept(error_code error) {
  if (error) return handshake_failed("WebSocket", error);
  timer_.cancel();
  // Whatever the client sent behind its request is its first frames.
  const auto early = handshake_->buffer.cdata();
  if (early.size() > 0) {
    std::memcpy(read_space(), early.data(), early.size());
    read_end_ = early.size();
  }
  handshake_.reset();
  if constexpr (!over_tls) {
    error_code ignored;
    stream_.non_blocking(true, ignored);  // written and read straight away, waiting only when it must
  }
  id_ = services_.runner.next_id();
  state_ = State::open;
  services_.log.connection_event(id_, "open from " + address_.shown);
  services_.runner.open(id_, this->shared_from_this(), address_.key);
  const auto now = std::chrono::steady_clock::now();
  sign_in_by_ = now + services_.limits.sign_in_timeout;
  keep_alive_ = KeepAlive(services_.limits.idle_timeout, now);
  watch_until(std::min(sign_in_by_, keep_alive_.next_check()));
  read_loop();
}

// Serves what the read buffer holds and reads on for as long as the socket has more, until the
// pacer holds the connection back or the socket is empty; then waits for more.
template <class NextLayer>
void WebSocketSession<NextLayer>::read_loop() {
  while (serve_buffered()) {
    if constexpr (over_tls) {
      return read_later();
    } else {
      if (drained_) {
        release_read_buffer();
        return wait_readable();
      }
      if (!read_now()) return;
    }
  }
}

// False when reading stops for now: paced, or the connection is gone.
template <class NextLayer>
bool WebSocketSession<NextLayer>::serve_buffered() {
  while (read_begin_ < read_end_ && !socket_closed_) {
    if (state_ == State::tearing_down) {
      read_begin_ = read_end_;  // what a closed WebSocket still gets is read and let go
      break;
    }
    FrameReader::Step step = reader_.read({read_buffer_.get() + read_begin_, read_end_ - read_begin_});
    read_begin_ += step.consumed;
    if (!handle(std::move(step.event))) return false;
  }
  if (!socket_closed_) return true;
  finish(asio::error::operation_aborted);  // dropped, or broken on a write, while it was served
  return false;
}

template <class NextLayer>
bool WebSocketSession<NextLayer>::handle(FrameReader::Event event) {
  if (const auto* message = std::get_if<FrameReader::Message>(&event)) return serve(*message);
  if (auto* ping = std::get_if<FrameReader::Ping>(&event)) {
    if (state_ == State::open)
      enqueue(std::make_shared<const OutgoingFrame>(ping->payload, FrameOpcode::pong));
  } else if (const auto* close = std::get_if<FrameReader::Close>(&event)) {
    if (state_ == State::open) {
      close_reason_ = by_the_client(close->code);
      answer_close(close->code.value_or(normal_closure));
    } else if (state_ == State::closing) {
      state_ = State::tearing_down;  // the client answered ours
      end_stream_when_written();
    }
  } else if (const auto* failure = std::get_if<FrameReader::Failure>(&event)) {
    fail(*failure);
  }
  return true;
}

// While closing, frames are read on until the close handshake ends, serving nothing.
template <class NextLayer>
bool WebSocketSession<NextLayer>::serve(const FrameReader::Message& message) {
  if (state_ != State::open) return true;
  if (!message.text) {
    begin_close(static_cast<std::uint16_t>(CloseCode::unsupported_data), "binary frame (1003)");
    return true;
  }
  services_.runner.receive(id_, decode_request(message.payload));
  // Past its rate a connection is simply read later: the flood waits in its own socket buffers
  // while everyone else is served.
  const auto wait = pacer_.read(std::chrono::steady_clock::now());
  if (wait <= std::chrono::steady_clock::duration::zero() || state_ != State::open) return true;
  drained_ = false;  // the socket may fill while the connection waits
  timer_.expires_after(wait);
  timer_.async_wait([self = this->shared_from_this()](error_code /*cancelled: a close reads on at once*/) {
    self->read_loop();
  });
  return false;
}

// A plain socket is read at once, without blocking; false when there was nothing to read (it is
// then waited for) or the connection ended.
template <class NextLayer>
bool WebSocketSession<NextLayer>::read_now() {
  error_code error;
  const std::size_t bytes = stream_.read_some(asio::buffer(read_space(), read_chunk), error);
  if (would_block(error)) {
    release_read_buffer();
    wait_readable();
    return false;
  }
  if (error) {
    finish(error);
    return false;
  }
  keep_alive_.heard();
  read_begin_ = 0;
  read_end_ = bytes;
  drained_ = bytes < read_chunk;
  return true;
}

// Over TLS a read, with its buffer, is always pending: bytes on the socket need not make a whole
// record, and the TLS layer's own buffers are many times larger anyway.
template <class NextLayer>
void WebSocketSession<NextLayer>::read_later() {
  stream_.async_read_some(asio::buffer(read_space(), read_chunk),
                          [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                            self->on_read(error, bytes);
                          });
}

// An idle plain socket is only watched, with no buffer. Watching starts only right after a read
// found the socket empty: the wait sees bytes that arrive from then on, not those that came before.
template <class NextLayer>
void WebSocketSession<NextLayer>::wait_readable() {
  beast::get_lowest_layer(stream_).async_wait(SessionSocket::wait_read,
                                              [self = this->shared_from_this()](error_code error) {
                                                if (error) return self->finish(error);
                                                self->drained_ = false;
                                                self->read_loop();
                                              });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_read(error_code error, std::size_t bytes) {
  if (error) return finish(error);
  keep_alive_.heard();
  read_begin_ = 0;
  read_end_ = bytes;
  read_loop();
}

// Room for one read at the front of the buffer, which holds nothing unread when it is asked.
template <class NextLayer>
char* WebSocketSession<NextLayer>::read_space() {
  if (!read_buffer_)
    read_buffer_ = std::make_unique_for_overwrite<char[]>(read_chunk);  // NOLINT(*-avoid-c-arrays)
  read_begin_ = 0;
  read_end_ = 0;
  return read_buffer_.get();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::release_read_buffer() {
  read_buffer_.reset();
  read_begin_ = 0;
  read_end_ = 0;
}

template <class NextLayer>
void WebSocketSession<NextLayer>::send(const SharedFrame& frame) {
  if (state_ == State::open && enqueue(frame)) services_.metrics.delivered();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::reply(const SharedFrame& frame) {
  if (pacer_.replied(frame->payload().size(), std::chrono::steady_clock::now())) {
    services_.log.connection_event(id_, "reading slower: large replies used up its request rate");
  }
  if (state_ == State::open) enqueue(frame);
}

// A frame goes into the socket at once when nothing waits before it and the socket takes it; what
// it does not take waits, counted against the connection's cap and the relay's send budget.
template <class NextLayer>
bool WebSocketSession<NextLayer>::enqueue(const SharedFrame& frame) {
  if (socket_closed_) return false;
  const std::size_t size = frame->wire().size();
  if (queue_.bytes() + size > services_.limits.max_queued_bytes) {
    drop("slow reader: outgoing queue over its limit");
    return false;
  }
  std::size_t written = 0;
  if constexpr (!over_tls) {
    if (queue_.empty() && !writing_) {
      error_code error;
      written = stream_.write_some(asio::buffer(frame->wire()), error);
      if (would_block(error)) {
        written = 0;
      } else if (error) {
        write_failed(error);
        return false;
      }
      if (written == size) {
        end_stream_when_written();
        return true;
      }
    }
  }
  queue_.push(frame, written);
  services_.send_budget.queue(*this, size - written);  // may drop this very connection
  if (!socket_closed_ && !writing_) write_queued();
  return !socket_closed_;
}

// A plain socket is waited on until it has room, and then written at once with all that waits;
// over TLS the stream writes what waits, as much as it takes.
template <class NextLayer>
void WebSocketSession<NextLayer>::write_queued() {
  writing_ = true;
  if constexpr (over_tls) {
    const OutgoingQueue::Gathered gathered = queue_.gather();
    in_flight_ = gathered.count;
    stream_.async_write_some(gathered,
                             [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                               self->on_written(error, bytes);
                             });
  } else {
    beast::get_lowest_layer(stream_).async_wait(
        SessionSocket::wait_write,
        [self = this->shared_from_this()](error_code error) { self->on_writable(error); });
  }
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_writable(error_code error) {
  writing_ = false;
  if (error) return discard_queue();  // the socket was closed
  while (!queue_.empty()) {
    const OutgoingQueue::Gathered gathered = queue_.gather();
    const std::size_t bytes = stream_.write_some(gathered, error);
    if (would_block(error)) return write_queued();
    if (error) return write_failed(error);
    const bool whole = bytes == asio::buffer_size(gathered);
    written(bytes);
    if (!whole) return write_queued();  // full again
  }
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_written(error_code error, std::size_t bytes) {
  writing_ = false;
  in_flight_ = 0;
  if (error) return socket_closed_ ? discard_queue() : write_failed(error);
  written(bytes);
  if (!queue_.empty() && !socket_closed_) write_queued();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::written(std::size_t bytes) {
  queue_.consume(bytes);
  services_.send_budget.release(*this, bytes);
  end_stream_when_written();
}

// A broken connection: its reads end too, and with them the session.
template <class NextLayer>
void WebSocketSession<NextLayer>::write_failed(error_code error) {
  if (close_reason_.empty()) close_reason_ = "write failed: " + error.message();
  close_socket();
  discard_queue();
}

// Frees what waits, but for the frames a TLS write is still reading.
template <class NextLayer>
void WebSocketSession<NextLayer>::discard_queue() {
  services_.send_budget.release(*this, queue_.discard_from(in_flight_));
}

template <class NextLayer>
void WebSocketSession<NextLayer>::close(CloseCode code) {
  begin_close(static_cast<std::uint16_t>(code),
              code == CloseCode::going_away ? "relay shutting down (1001)" : "closed by the relay");
}

// What was queued before still goes out first; the client then has the handshake timeout to answer.
template <class NextLayer>
void WebSocketSession<NextLayer>::begin_close(std::uint16_t code, std::string reason) {
  if (state_ != State::open) return;
  state_ = State::closing;
  close_reason_ = std::move(reason);
  send_close_frame(code, close_reason_);
  timer_.cancel();  // a paced read goes on at once, to see the close through
  watch_until(std::chrono::steady_clock::now() + services_.limits.handshake_timeout);
}

// The client closed first: the same code goes back, and the stream ends once it is written.
template <class NextLayer>
void WebSocketSession<NextLayer>::answer_close(std::uint16_t code) {
  state_ = State::tearing_down;
  send_close_frame(code, {});
  watch_until(std::chrono::steady_clock::now() + services_.limits.handshake_timeout);
  end_stream_when_written();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::fail(const FrameReader::Failure& failure) {
  if (state_ == State::tearing_down || state_ == State::ended) return;
  if (close_reason_.empty() || state_ == State::open) close_reason_ = failure.what;
  state_ = State::tearing_down;
  send_close_frame(failure.code, {});
  watch_until(std::chrono::steady_clock::now() + services_.limits.handshake_timeout);
  end_stream_when_written();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::send_close_frame(std::uint16_t code, std::string_view reason) {
  if (close_sent_) return;
  close_sent_ = true;
  std::string payload(2, '\0');
  payload[0] = static_cast<char>(code >> 8);
  payload[1] = static_cast<char>(code & 0xFF);
  payload.append(reason.substr(0, max_close_reason));
  enqueue(std::make_shared<const OutgoingFrame>(payload, FrameOpcode::close));
}

// Once both close frames are settled and ours is written, the client is told there is no more (a
// FIN); it answers by ending its side. Reading on until then, rather than closing the socket, lets
// the client read everything sent before the close.
template <class NextLayer>
void WebSocketSession<NextLayer>::end_stream_when_written() {
  if (state_ != State::tearing_down || !queue_.empty() || writing_ || socket_closed_ || stream_ended_) return;
  stream_ended_ = true;
  error_code ignored;
  beast::get_lowest_layer(stream_).shutdown(asio::socket_base::shutdown_send, ignored);
}

template <class NextLayer>
void WebSocketSession<NextLayer>::close_socket() {
  if (socket_closed_) return;
  socket_closed_ = true;
  error_code ignored;
  beast::get_lowest_layer(stream_).close(ignored);
  timer_.cancel();  // a paced read goes on, to find the socket closed
}

template <class NextLayer>
void WebSocketSession<NextLayer>::drop_over_budget() {
  drop("slow reader: the most waiting (" + std::to_string(queue_.bytes()) +
       " bytes) when the relay's send budget ran out");
}

// No close handshake: a reader that does not read would not read that either.
template <class NextLayer>
void WebSocketSession<NextLayer>::drop(std::string reason) {
  if (socket_closed_) return;
  close_reason_ = std::move(reason);
  close_socket();
  discard_queue();
  services_.send_budget.forget(*this);
}

// The read side ended, however it did: the relay forgets the connection, which is let go once its
// pending operations have ended.
template <class NextLayer>
void WebSocketSession<NextLayer>::finish(error_code error) {
  if (state_ == State::ended) return;
  const bool was_open = state_ != State::opening;
  state_ = State::ended;
  close_socket();
  release_read_buffer();
  timer_.cancel();
  watchdog_.cancel();
  if (!writing_) discard_queue();
  if (!was_open) return;
  if (close_reason_.empty())
    close_reason_ = error == asio::error::eof ? "ended by the client" : error.message();
  services_.log.connection_event(id_, "closed: " + close_reason_);
  services_.runner.close(id_);
}

template <class NextLayer>
void WebSocketSession<NextLayer>::signed_in() {
  signed_in_ = true;
}

template <class NextLayer>
void WebSocketSession<NextLayer>::watch_until(std::chrono::steady_clock::time_point when) {
  watchdog_.expires_at(when);
  watchdog_.async_wait([self = this->shared_from_this()](error_code cancelled) {
    if (!cancelled) self->on_watchdog();
  });
}

// A socket that never signs in would otherwise hold its descriptor for ever, and one that leaves a
// close unanswered is let go after the handshake timeout.
template <class NextLayer>
void WebSocketSession<NextLayer>::on_watchdog() {
  if (state_ == State::ended) return;
  if (state_ != State::open) return close_socket();
  const auto now = std::chrono::steady_clock::now();
  if (!signed_in_ && now >= sign_in_by_) {
    return begin_close(
        static_cast<std::uint16_t>(CloseCode::policy_violation),
        "not signed in within " + std::to_string(services_.limits.sign_in_timeout.count()) + " s (1008)");
  }
  switch (keep_alive_.check(now)) {
    case KeepAlive::Action::none:
      break;
    case KeepAlive::Action::ping:
      enqueue(std::make_shared<const OutgoingFrame>(std::string_view{}, FrameOpcode::ping));
      break;
    case KeepAlive::Action::give_up:
      close_reason_ = "idle timeout";
      return close_socket();
  }
  watch_until(signed_in_ ? keep_alive_.next_check() : std::min(keep_alive_.next_check(), sign_in_by_));
}

template class WebSocketSession<PlainStream>;
template class WebSocketSession<TlsStream>;

}  // namespace velto::relay
