/*
 * Builds a shared WebSocket session over TLS or plain transport, chosen by whether `tls` is null,
 * and starts it; nothing here keeps a reference once start() returns.
 */
#include "net/session_start.hpp"

#include <memory>
#include <utility>

namespace velto::relay {

void start_session(const SessionServices& services, boost::asio::ssl::context* tls, ConnectionGate::Slot slot,
                   PeerAddress address, SessionSocket socket) {
  // Only the TLS variant is given the context.
  if (tls != nullptr) {
    std::make_shared<WebSocketSession<TlsStream>>(services, std::move(slot), std::move(address),
                                                  std::move(socket), tls)
        ->start();
  } else {
    std::make_shared<WebSocketSession<PlainStream>>(services, std::move(slot), std::move(address),
                                                    std::move(socket))
        ->start();
  }
}

}  // namespace velto::relay
