#pragma once
// The page's way to its two secrets: the script message handler "veltoCredentials", which answers
// only the bundle's own pages and passes the requests it accepts on to the credential store.
#include <webkit2/webkit2.h>

#include <string_view>

#include "credential_store.hpp"

namespace velto {

inline constexpr std::string_view credential_handler_name = "veltoCredentials";

// `store` must outlive `view`.
void bridge_credentials(WebKitWebView* view, CredentialStore& store);

}  // namespace velto
