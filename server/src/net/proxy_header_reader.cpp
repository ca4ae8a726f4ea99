/*
 * Reads a trusted proxy's PROXY v2 header off the socket under a deadline, then hands the socket
 * to start_session under the client's address. start() arms the timer and asks for the fixed 16
 * bytes. Each on_read parses everything buffered so far and then does one of three things: reads
 * up to the total the parser now needs, refuses, or starts the session. The shared pointer bound
 * into each handler keeps the reader alive between reads.
 */
#include "net/proxy_header_reader.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <utility>

#include "net/proxy_header.hpp"
#include "net/session_start.hpp"

namespace velto::relay {

namespace asio = boost::asio;

ProxyHeaderReader::ProxyHeaderReader(const SessionServices& services, asio::ssl::context* tls,
                                     ConnectionGate::Slot slot, PeerAddress proxy, SessionSocket socket)
    : services_(services),
      tls_(tls),
      slot_(std::move(slot)),
      proxy_(std::move(proxy)),
      socket_(std::move(socket)),
      deadline_(socket_.get_executor()) {}

void ProxyHeaderReader::start() {
  asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
    // When it fires, the timer closes the socket; the pending read then fails, and on_read reports
    // the timeout because timed_out_ is set.
    self->deadline_.expires_after(self->services_.limits.handshake_timeout);
    self->deadline_.async_wait([self](boost::system::error_code cancelled) {
      if (cancelled) return;
      self->timed_out_ = true;
      boost::system::error_code ignored;
      self->socket_.close(ignored);
    });
    self->read_up_to(proxy_header_fixed_bytes);
  });
}

// Exactly the bytes the header is known to need, never more: what follows is the client's.
void ProxyHeaderReader::read_up_to(std::size_t bytes) {
  const std::size_t have = header_.size();
  // header_ grows to the needed total and only the missing tail is read: with 16 bytes held and 28
  // needed, 12 are read.
  header_.resize(bytes);
  asio::async_read(socket_, asio::buffer(header_.data() + have, bytes - have),
                   boost::beast::bind_front_handler(&ProxyHeaderReader::on_read, shared_from_this()));
}

void ProxyHeaderReader::on_read(boost::system::error_code error, std::size_t /*bytes*/) {
  if (error) {
    refuse(timed_out_ ? "no PROXY header within the handshake timeout" : error.message());
    return;
  }
  const ProxyHeaderParse parsed = parse_proxy_header(header_);
  if (const auto* needs = std::get_if<ProxyHeaderNeeds>(&parsed)) {
    read_up_to(needs->bytes);
    return;
  }
  if (const auto* failure = std::get_if<ProxyHeaderError>(&parsed)) {
    refuse(failure->reason);
    return;
  }
  // Once cancelled, the waiting timer handler sees an error and does not close the socket being
  // handed on.
  deadline_.cancel();
  const auto& header = std::get<ProxyHeader>(parsed);
  if (!header.source) {
    // No source named: the session keeps the proxy's own address and its slot, which counts only
    // in the total.
    start_session(services_, tls_, std::move(*slot_), std::move(proxy_), std::move(socket_));
    return;
  }
  PeerAddress client = peer_address(*header.source);
  // Its place in the total is handed over to the client's own, under the cap on its address.
  slot_.reset();
  auto slot = services_.gate.admit(client.key);
  if (!slot) return;
  start_session(services_, tls_, std::move(*slot), std::move(client), std::move(socket_));
}

void ProxyHeaderReader::refuse(const std::string& reason) {
  deadline_.cancel();
  services_.log.server_event("PROXY header refused from " + proxy_.shown + ": " + reason, LogLevel::warning);
}

}  // namespace velto::relay
