#include "net/websocket_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>

#include "wire/request_decoder.hpp"

namespace velto::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// An outgoing queue that grew long gives its memory back; a short one is kept, so each frame costs
// no allocation.
constexpr std::size_t kept_queue_frames = 16;

std::string describe(beast::error_code error, const websocket::close_reason& reason) {
  if (error == websocket::error::closed) {
    return reason.code == websocket::close_code::none ? "by the client"
                                                      : "by the client (" + std::to_string(reason.code) + ")";
  }
  if (error == websocket::error::message_too_big) return "frame over the size limit (1009)";
  if (error == websocket::error::bad_frame_payload) return "invalid frame payload such as bad UTF-8 (1007)";
  if (error == beast::error::timeout) return "idle timeout";
  return error.message();
}

}  // namespace

template <class NextLayer>
WebSocketSession<NextLayer>::~WebSocketSession() {
  services_.send_budget.forget(*this);
  --services_.live_sessions;
}

template <class NextLayer>
void WebSocketSession<NextLayer>::start() {
  asio::dispatch(ws_.get_executor(), [self = this->shared_from_this()] {
    if constexpr (std::is_same_v<NextLayer, TlsStream>) {
      // The WebSocket's own timeouts start with its handshake; the TLS one before it has this bound.
      self->timer_.expires_after(self->services_.limits.handshake_timeout);
      self->timer_.async_wait([self](beast::error_code cancelled) {
        if (cancelled) return;
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).close(ignored);
      });
      self->ws_.next_layer().async_handshake(
          asio::ssl::stream_base::server,
          beast::bind_front_handler(&WebSocketSession::on_tls_handshake, self));
    } else {
      self->do_accept();
    }
  });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_tls_handshake(beast::error_code error) {
  timer_.cancel();
  if (error) {
    services_.log.server_event("TLS handshake failed from " + address_.shown + ": " + error.message());
    return;
  }
  do_accept();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::do_accept() {
  const Limits& limits = services_.limits;
  ws_.set_option(websocket::stream_base::timeout{limits.handshake_timeout, limits.idle_timeout,
                                                 /*keep_alive_pings=*/true});
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "velto-relay"); }));
  ws_.read_message_max(limits.max_frame_bytes);
  ws_.auto_fragment(false);
  ws_.async_accept(beast::bind_front_handler(&WebSocketSession::on_accept, this->shared_from_this()));
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_accept(beast::error_code error) {
  if (error) {
    services_.log.server_event("WebSocket handshake failed from " + address_.shown + ": " + error.message());
    return;
  }
  id_ = services_.runner.next_id();
  opened_ = true;
  services_.log.connection_event(id_, "open from " + address_.shown);
  services_.runner.open(id_, this->shared_from_this(), address_.key);
  start_sign_in_deadline();
  do_read();
}

// A socket that answers pings but never signs in would otherwise hold its descriptor for ever.
template <class NextLayer>
void WebSocketSession<NextLayer>::start_sign_in_deadline() {
  sign_in_timer_.expires_after(services_.limits.sign_in_timeout);
  sign_in_timer_.async_wait([self = this->shared_from_this()](beast::error_code cancelled) {
    if (cancelled) return;
    self->begin_close(CloseCode::policy_violation,
                      "not signed in within " +
                          std::to_string(self->services_.limits.sign_in_timeout.count()) + " s (1008)");
  });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::signed_in() {
  sign_in_timer_.cancel();
}

// An idle connection holds no read buffer: Beast would size it for a whole TCP frame as soon as a
// read starts, so the first byte of a message is read on its own and only then is room made for
// the rest.
template <class NextLayer>
void WebSocketSession<NextLayer>::do_read() {
  ws_.async_read_some(buffer_, 1,
                      beast::bind_front_handler(&WebSocketSession::on_read_start, this->shared_from_this()));
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_read_start(beast::error_code error, std::size_t bytes) {
  if (error || ws_.is_message_done()) return on_read(error, bytes);
  ws_.async_read(buffer_, beast::bind_front_handler(&WebSocketSession::on_read, this->shared_from_this()));
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_read(beast::error_code error, std::size_t /*bytes*/) {
  if (error) return finish(error);
  // While closing, read on until the close handshake ends, serving nothing.
  const bool serve = !closing_ && ws_.got_text();
  if (serve) {
    const auto data = buffer_.cdata();
    services_.runner.receive(id_, decode_request({static_cast<const char*>(data.data()), data.size()}));
  } else if (!closing_) {
    begin_close(CloseCode::unsupported_data, "binary frame (1003)");
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (serve) return pace_next_read();
  do_read();
}

// Past its rate a connection is simply read later: the flood waits in its own socket buffers
// while everyone else is served.
template <class NextLayer>
void WebSocketSession<NextLayer>::pace_next_read() {
  const auto wait = pacer_.read(std::chrono::steady_clock::now());
  if (wait <= std::chrono::steady_clock::duration::zero()) return do_read();
  timer_.expires_after(wait);
  timer_.async_wait([self = this->shared_from_this()](beast::error_code /*cancelled*/) { self->do_read(); });
}

template <class NextLayer>
void WebSocketSession<NextLayer>::send(SharedText text) {
  if (enqueue(std::move(text))) services_.metrics.delivered();
}

template <class NextLayer>
void WebSocketSession<NextLayer>::reply(SharedText text) {
  if (pacer_.replied(text->size(), std::chrono::steady_clock::now())) {
    services_.log.connection_event(id_, "reading slower: large replies used up its request rate");
  }
  enqueue(std::move(text));
}

template <class NextLayer>
bool WebSocketSession<NextLayer>::enqueue(SharedText text) {
  if (closing_ || !opened_) return false;
  if (queued_bytes_ + text->size() > services_.limits.max_queued_bytes) {
    drop("slow reader: outgoing queue over its limit");
    return false;
  }
  const std::size_t bytes = text->size();
  queued_bytes_ += bytes;
  queue_.push_back(std::move(text));
  services_.send_budget.queue(*this, bytes);  // may drop this very connection
  if (!writing_ && !closing_) do_write();
  return true;
}

template <class NextLayer>
void WebSocketSession<NextLayer>::close(CloseCode code) {
  begin_close(code, code == CloseCode::going_away ? "relay shutting down (1001)" : "closed by the relay");
}

template <class NextLayer>
void WebSocketSession<NextLayer>::do_write() {
  writing_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(*queue_[queue_head_]),
                  beast::bind_front_handler(&WebSocketSession::on_write, this->shared_from_this()));
}

template <class NextLayer>
void WebSocketSession<NextLayer>::on_write(beast::error_code error, std::size_t /*bytes*/) {
  if (error) {  // the read side sees the broken connection too and ends the session
    writing_ = false;
    discard_queue(queue_head_);
    return;
  }
  const std::size_t sent = queue_[queue_head_]->size();
  queued_bytes_ -= sent;
  queue_[queue_head_].reset();
  services_.send_budget.release(*this, sent);
  if (++queue_head_ < queue_.size()) return do_write();
  queue_.clear();
  if (queue_.capacity() > kept_queue_frames) queue_.shrink_to_fit();
  queue_head_ = 0;
  writing_ = false;
  if (close_when_written_) do_close(*close_when_written_);
}

template <class NextLayer>
void WebSocketSession<NextLayer>::begin_close(CloseCode code, std::string_view reason) {
  if (closing_) return;
  closing_ = true;
  close_reason_ = reason;
  timer_.cancel();  // read on at once to see the close through
  if (writing_) {
    close_when_written_ = code;  // what was queued before still goes out first
  } else {
    do_close(code);
  }
}

template <class NextLayer>
void WebSocketSession<NextLayer>::do_close(CloseCode code) {
  ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), close_reason_),
                  [self = this->shared_from_this()](beast::error_code /*ended by the read side*/) {});
}

template <class NextLayer>
void WebSocketSession<NextLayer>::drop_over_budget() {
  drop("slow reader: the most waiting (" + std::to_string(queued_bytes_) +
       " bytes) when the relay's send budget ran out");
}

// No close handshake: a reader that does not read would not read that either. What was waiting is
// freed now, but for a frame being written, which its write still reads.
template <class NextLayer>
void WebSocketSession<NextLayer>::drop(std::string_view reason) {
  closing_ = true;
  close_reason_ = reason;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
  discard_queue(writing_ ? queue_head_ + 1 : queue_head_);
  services_.send_budget.forget(*this);
}

// Frees the frames from `keep` (at least queue_head_: those before it are sent and gone) on.
template <class NextLayer>
void WebSocketSession<NextLayer>::discard_queue(std::size_t keep) {
  std::size_t discarded = 0;
  for (std::size_t i = keep; i < queue_.size(); ++i) discarded += queue_[i]->size();
  queue_.resize(keep);
  if (keep == queue_head_) {
    queue_.clear();
    queue_.shrink_to_fit();
    queue_head_ = 0;
  }
  queued_bytes_ -= discarded;
  services_.send_budget.release(*this, discarded);
}

template <class NextLayer>
void WebSocketSession<NextLayer>::finish(beast::error_code error) {
  if (!opened_) return;
  opened_ = false;
  timer_.cancel();
  sign_in_timer_.cancel();
  services_.log.connection_event(
      id_, "closed: " + (close_reason_.empty() ? describe(error, ws_.reason()) : close_reason_));
  services_.runner.close(id_);
}

template class WebSocketSession<PlainStream>;
template class WebSocketSession<TlsStream>;

}  // namespace velto::relay
