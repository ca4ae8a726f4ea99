/*
 * Turns a page's JSON message into one of the CredentialRequest alternatives, or a refusal with a
 * reason. The checks run in a fixed order: size, JSON object, operation, secret name, allowed
 * fields, then value. A request breaking several rules is therefore refused for the first one.
 */
#include "credential_request.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velto {
namespace {

using Json = nlohmann::json;

// A value escaped to \u00XX throughout, with room for the rest of the request.
constexpr std::size_t max_message_bytes = 6 * max_secret_bytes + 256;

// Returns true when every key of `request` appears in `fields`; an empty object passes. Listed
// fields may be missing, since callers check the ones they need. For example {"op":"load","x":1}
// fails against {"op"}.
bool has_only(const Json& request, std::initializer_list<std::string_view> fields) {
  const auto items = request.items();
  return std::all_of(items.begin(), items.end(), [fields](const auto& field) {
    return std::ranges::find(fields, field.key()) != fields.end();
  });
}

// Accepts only a string that exactly equals one of secret_names, and returns a copy of it. An
// absent name, a non-string name or any other text gives nullopt.
std::optional<std::string> secret_name(const Json& request) {
  const auto name = request.find("name");
  if (name == request.end() || !name->is_string()) return std::nullopt;
  const auto& text = name->get_ref<const std::string&>();
  if (std::ranges::find(secret_names, text) == secret_names.end()) return std::nullopt;
  return text;
}

CredentialRequest refuse(std::string reason) { return RefusedRequest{std::move(reason)}; }

}  // namespace

CredentialRequest parse_credential_request(std::string_view message) {
  // The cap is 6 × 4096 + 256 = 24832 bytes, checked before the parser ever sees the text.
  if (message.size() > max_message_bytes) return refuse("request too large");
  // With exceptions off, malformed text parses to a discarded value, which is not an object. It is
  // therefore refused below as "not a credential request".
  const Json request = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object()) return refuse("not a credential request");
  const auto op = request.find("op");
  // A missing or non-string op becomes "", which ends at "unknown operation".
  const std::string kind = op != request.end() && op->is_string() ? op->get<std::string>() : "";

  if (kind == "load")
    return has_only(request, {"op"}) ? CredentialRequest{LoadSecrets{}} : refuse("unexpected field");
  if (kind != "set" && kind != "remove") return refuse("unknown operation");
  // The name is checked before the field set. So {"op":"remove","name":"x","y":1} is refused as an
  // unknown secret name, not as an unexpected field.
  std::optional<std::string> name = secret_name(request);
  if (!name) return refuse("unknown secret name");
  if (kind == "remove") {
    return has_only(request, {"op", "name"}) ? CredentialRequest{RemoveSecret{std::move(*name)}}
                                             : refuse("unexpected field");
  }
  if (!has_only(request, {"op", "name", "value"})) return refuse("unexpected field");
  const auto value = request.find("value");
  // The limit applies to the decoded UTF-8 string, not to its escaped JSON text.
  if (value == request.end() || !value->is_string() ||
      value->get_ref<const std::string&>().size() > max_secret_bytes)
    return refuse("the value must be a string of at most " + std::to_string(max_secret_bytes) + " bytes");
  return StoreSecret{std::move(*name), value->get<std::string>()};
}

}  // namespace velto
