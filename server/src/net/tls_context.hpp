#pragma once
#include <boost/asio/ssl/context.hpp>
#include <string>

namespace velto::relay {

// A server context for TLS 1.2 and later from PEM files. Throws std::runtime_error naming the file
// that could not be used.
boost::asio::ssl::context make_tls_context(const std::string& certificate_chain_file,
                                           const std::string& key_file);

}  // namespace velto::relay
