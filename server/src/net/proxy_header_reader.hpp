#pragma once
#include <boost/asio/ssl/context.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "net/connection_gate.hpp"
#include "net/peer_address.hpp"
#include "net/websocket_session.hpp"

namespace velto::relay {

// A trusted proxy's connection until its PROXY header is read: then the client's session starts
// under the address the header names, admitted by that address. The socket is read no further
// than the header, so TLS or the WebSocket handshake finds the client's first byte. A header that
// is missing, malformed or not whole within the handshake timeout closes the connection.
class ProxyHeaderReader : public std::enable_shared_from_this<ProxyHeaderReader> {
 public:
  // `slot` counts the connection in the total only, the proxy being no one client.
  ProxyHeaderReader(const SessionServices& services, boost::asio::ssl::context* tls,
                    ConnectionGate::Slot slot, PeerAddress proxy, SessionSocket socket);

  void start();

 private:
  void read_up_to(std::size_t bytes);
  void on_read(boost::system::error_code error, std::size_t bytes);
  void refuse(const std::string& reason);

  SessionServices services_;
  boost::asio::ssl::context* tls_;
  std::optional<ConnectionGate::Slot> slot_;
  PeerAddress proxy_;
  SessionSocket socket_;
  SessionTimer deadline_;
  std::vector<std::uint8_t> header_;
  bool timed_out_ = false;
};

}  // namespace velto::relay
