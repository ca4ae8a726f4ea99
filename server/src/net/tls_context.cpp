/*
 * Builds a TLS server context that refuses SSLv2, SSLv3, TLS 1.0 and 1.1, then loads a PEM
 * certificate chain and key, throwing on the first file that fails.
 */
#include "net/tls_context.hpp"

#include <fstream>
#include <stdexcept>

namespace velto::relay {

namespace ssl = boost::asio::ssl;

ssl::context make_tls_context(const std::string& certificate_chain_file, const std::string& key_file) {
  ssl::context context(ssl::context::tls_server);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  // Opening both files first reports an unreadable file plainly, before OpenSSL's own errors.
  for (const std::string& file : {certificate_chain_file, key_file}) {
    if (!std::ifstream(file)) throw std::runtime_error("cannot read " + file);
  }
  // One error_code serves both loads, each checked right after its call.
  boost::system::error_code error;
  context.use_certificate_chain_file(certificate_chain_file, error);
  if (error)
    throw std::runtime_error("cannot use TLS certificate " + certificate_chain_file + ": " + error.message());
  context.use_private_key_file(key_file, ssl::context::pem, error);
  if (error) throw std::runtime_error("cannot use TLS key " + key_file + ": " + error.message());
  return context;
}

}  // namespace velto::relay
