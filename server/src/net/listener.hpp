#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <vector>

#include "net/address_block.hpp"
#include "net/websocket_session.hpp"

namespace velto::relay {

// Accepts connections and starts a session for each, over TLS when given a TLS context. A
// connection from a trusted proxy first names its client in a PROXY header.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Throws boost::system::system_error when the address cannot be bound.
  Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
           SessionServices services, boost::asio::ssl::context* tls,
           std::vector<AddressBlock> trusted_proxies = {});

  [[nodiscard]] boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  void run();
  void stop();  // from any thread

 private:
  void do_accept();
  void on_accept(boost::system::error_code error, SessionSocket socket);
  void admit(SessionSocket socket);
  [[nodiscard]] bool trusted(const boost::asio::ip::address& address) const;

  boost::asio::io_context& io_;
  boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, SessionExecutor> acceptor_;
  SessionTimer retry_;
  SessionServices services_;
  boost::asio::ssl::context* tls_;
  std::vector<AddressBlock> trusted_proxies_;
};

}  // namespace velto::relay
