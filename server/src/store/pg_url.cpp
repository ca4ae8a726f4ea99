/*
 * Reads a PostgreSQL URL with libpq's conninfo parser, both to name the URL's target and to mask
 * its password in messages. parse returns the option array in a unique_ptr that frees it with
 * PQconninfoFree, and value_of searches that array for one keyword. Each public function parses
 * the URL again.
 */
#include "store/pg_url.hpp"

#include <libpq-fe.h>

#include <memory>
#include <optional>

namespace velto::relay {
namespace {

struct FreeOptions {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConninfoOptions = std::unique_ptr<PQconninfoOption, FreeOptions>;

// libpq's reading of the URL, or nothing. Its error text is dropped unread: it may quote the URL.
ConninfoOptions parse(const std::string& url) {
  char* error = nullptr;
  ConninfoOptions options(PQconninfoParse(url.c_str(), &error));
  PQfreemem(error);
  return options;
}

std::optional<std::string> value_of(const ConninfoOptions& options, std::string_view keyword) {
  // libpq ends the array with an entry whose keyword is null; an empty value counts as unset.
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (keyword == option->keyword && option->val != nullptr && option->val[0] != '\0') return option->val;
  }
  return std::nullopt;
}

}  // namespace

std::string describe_store_url(const std::string& url) {
  const ConninfoOptions options = parse(url);
  if (!options) return "an unreadable PostgreSQL URL";
  const auto host = value_of(options, "host");
  return host.value_or(value_of(options, "hostaddr").value_or("?")) + ":" +
         value_of(options, "port").value_or("?") + "/" + value_of(options, "dbname").value_or("?");
}

std::string without_password(std::string text, const std::string& url) {
  const ConninfoOptions options = parse(url);
  const auto password = options ? value_of(options, "password") : std::nullopt;
  if (!password) return text;
  // The search resumes after the three-character mask. For password "pw" in "a pw pw", the first
  // match at 2 gives "a *** pw", and the search goes on from 5.
  for (auto at = text.find(*password); at != std::string::npos; at = text.find(*password, at + 3)) {
    text.replace(at, password->size(), "***");
  }
  return text;
}

}  // namespace velto::relay
