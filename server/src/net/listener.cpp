#include "net/listener.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <chrono>

#include "net/peer_address.hpp"
#include "net/proxy_header_reader.hpp"
#include "net/session_start.hpp"

namespace velto::relay {

namespace asio = boost::asio;

Listener::Listener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, SessionServices services,
                   asio::ssl::context* tls, std::vector<AddressBlock> trusted_proxies)
    : io_(io),
      acceptor_(io.get_executor()),
      retry_(acceptor_.get_executor()),
      services_(services),
      tls_(tls),
      trusted_proxies_(std::move(trusted_proxies)) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
}

void Listener::run() { do_accept(); }

void Listener::stop() {
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->acceptor_.close(ignored);
    self->retry_.cancel();
  });
}

void Listener::do_accept() {
  acceptor_.async_accept(io_.get_executor(),
                         boost::beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
}

void Listener::on_accept(boost::system::error_code error, SessionSocket socket) {
  if (!acceptor_.is_open()) return;
  if (error) {
    // Out of descriptors, say: try again shortly rather than spin.
    services_.log.server_event("accept failed: " + error.message(), LogLevel::error);
    retry_.expires_after(std::chrono::milliseconds(100));
    retry_.async_wait([self = shared_from_this()](boost::system::error_code cancelled) {
      if (!cancelled) self->do_accept();
    });
    return;
  }
  admit(std::move(socket));
  do_accept();
}

bool Listener::trusted(const asio::ip::address& address) const {
  return std::any_of(trusted_proxies_.begin(), trusted_proxies_.end(),
                     [&address](const AddressBlock& block) { return block.contains(address); });
}

// Over a cap the socket is closed at once: no TLS or WebSocket handshake is spent on it. A trusted
// proxy's many clients share its address, so its connections are capped per address only once the
// header has named each one's client.
void Listener::admit(SessionSocket socket) {
  boost::system::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) return;  // already gone
  PeerAddress address = peer_address(peer.address());
  if (trusted(peer.address())) {
    auto slot = services_.gate.admit_in_total();
    if (!slot) return;
    std::make_shared<ProxyHeaderReader>(services_, tls_, std::move(*slot), std::move(address),
                                        std::move(socket))
        ->start();
    return;
  }
  auto slot = services_.gate.admit(address.key);
  if (!slot) return;
  start_session(services_, tls_, std::move(*slot), std::move(address), std::move(socket));
}

}  // namespace velto::relay
