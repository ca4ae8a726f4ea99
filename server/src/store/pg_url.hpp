#pragma once
#include <string>
#include <string_view>

namespace velto::relay {

// A store is named by a URL that may hold a password; only these functions look inside it, and
// what they return never holds the password.

// "host:port/database" for logs and errors ("?" for what the URL leaves to libpq's defaults);
// "an unreadable PostgreSQL URL" when libpq cannot read it.
std::string describe_store_url(const std::string& url);

// `text` (a libpq message) with every appearance of the URL's password masked.
std::string without_password(std::string text, const std::string& url);

}  // namespace velto::relay
