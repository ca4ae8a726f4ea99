/*
 * Checks parse_credential_request against a table of raw messages, each paired with a one-line
 * rendering of the expected result, so one loop covers the accepted requests and every refusal
 * reason. describe turns each request alternative into that text, and set_request, repeated and
 * quoted build the long or escaped set messages.
 */
#include "credential_request.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace velto {
namespace {

// RefusedRequest is taken last with std::get, which throws if the parser returned an alternative
// none of the branches checks.
std::string describe(const CredentialRequest& request) {
  if (std::holds_alternative<LoadSecrets>(request)) return "load";
  // Brackets mark the value's ends, so an empty value or an embedded NUL byte still shows in the
  // comparison.
  if (const auto* set = std::get_if<StoreSecret>(&request))
    return "set " + set->name + " [" + set->value + "]";
  if (const auto* remove = std::get_if<RemoveSecret>(&request)) return "remove " + remove->name;
  return "refused: " + std::get<RefusedRequest>(request).reason;
}

// Wraps raw JSON as the value of a set on secretKey, so a row can pass a number, null or any
// escaped string.
std::string set_request(const std::string& value_json) {
  return R"({"op":"set","name":"secretKey","value":)" + value_json + "}";
}

std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

std::string quoted(const std::string& text) { return '"' + text + '"'; }

TEST(CredentialRequest, AcceptsTheThreeOperationsOnTheTwoSecretsAndRefusesTheRest) {
  // The reason expected for every bad value: a missing, numeric or null one as well as an
  // oversized one.
  const std::string too_long = "the value must be a string of at most 4096 bytes";
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {R"({"op":"load"})", "load"},
      {R"({"op":"set","name":"secretKey","value":"abc="})", "set secretKey [abc=]"},
      {R"({"value":"p\u00e4ss \u2713","name":"autoLoginPassword","op":"set"})",
       "set autoLoginPassword [päss ✓]"},
      {set_request(R"("")"), "set secretKey []"},
      {set_request(R"("a\u0000b")"), std::string("set secretKey [a\0b]", 19)},  // kept whole, not cut short
      {R"({"op":"remove","name":"autoLoginPassword"})", "remove autoLoginPassword"},
      // The bound counts UTF-8 bytes, not characters.
      {set_request(quoted(repeated("x", 4096))), "set secretKey [" + repeated("x", 4096) + "]"},
      {set_request(quoted(repeated("é", 2048))), "set secretKey [" + repeated("é", 2048) + "]"},
      {set_request(quoted(repeated("x", 4097))), "refused: " + too_long},
      {set_request(quoted(repeated("é", 2049))), "refused: " + too_long},
      {set_request(quoted(repeated("\\u0001", 4096))), "set secretKey [" + repeated("\x01", 4096) + "]"},
      {set_request(quoted(repeated("x", 30000))), "refused: request too large"},
      {set_request("42"), "refused: " + too_long},
      {set_request("null"), "refused: " + too_long},
      {R"({"op":"set","name":"secretKey"})", "refused: " + too_long},
      {R"({"op":"get","name":"secretKey"})", "refused: unknown operation"},
      {R"({"op":"LOAD"})", "refused: unknown operation"},
      {R"({"op":1})", "refused: unknown operation"},
      {R"({"name":"secretKey"})", "refused: unknown operation"},
      {R"({"op":"set","name":"publicKey","value":"x"})", "refused: unknown secret name"},
      {R"({"op":"remove","name":"username"})", "refused: unknown secret name"},
      {R"({"op":"remove","name":"SecretKey"})", "refused: unknown secret name"},
      {R"({"op":"remove"})", "refused: unknown secret name"},
      {R"({"op":"load","name":"secretKey"})", "refused: unexpected field"},
      {R"({"op":"remove","name":"secretKey","value":"x"})", "refused: unexpected field"},
      {R"({"op":"set","name":"secretKey","value":"x","label":"y"})", "refused: unexpected field"},
      {R"("load")", "refused: not a credential request"},
      {R"([{"op":"load"}])", "refused: not a credential request"},
      {"null", "refused: not a credential request"},
      {"", "refused: not a credential request"},  // what cannot be written as JSON arrives empty
      {R"({"op":"load")", "refused: not a credential request"},
      {set_request(R"("\ud800")"), "refused: not a credential request"},  // half a surrogate pair
  };
  // Only the message's first 80 characters name a failing row, so the long rows are not printed
  // whole.
  for (const auto& row : cases) {
    EXPECT_EQ(describe(parse_credential_request(row.message)), row.expected) << row.message.substr(0, 80);
  }
}

}  // namespace
}  // namespace velto
