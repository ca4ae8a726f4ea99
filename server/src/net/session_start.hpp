#pragma once
#include <boost/asio/ssl/context.hpp>

#include "net/connection_gate.hpp"
#include "net/peer_address.hpp"
#include "net/websocket_session.hpp"

namespace velto::relay {

// Starts a client's session on an admitted socket, over TLS when given a TLS context.
void start_session(const SessionServices& services, boost::asio::ssl::context* tls, ConnectionGate::Slot slot,
                   PeerAddress address, SessionSocket socket);

}  // namespace velto::relay
