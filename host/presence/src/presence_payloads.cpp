#include "presence_payloads.hpp"

#include <nlohmann/json.hpp>

namespace velto::presence {

// nlohmann::json keeps object members in a std::map, so dump() writes them sorted by name.
std::string handshake_payload(std::string_view application_id) {
  return nlohmann::json{{"client_id", application_id}, {"v", 1}}.dump();
}

std::string activity_payload(std::int64_t pid, std::string_view nonce) {
  const nlohmann::json activity = {
      {"assets", {{"large_image", "icon"}, {"large_text", "Velto"}}},
      {"details", "In Velto App"},
      {"state", "Chatting securely"},
  };
  return nlohmann::json{
      {"args", {{"activity", activity}, {"pid", pid}}},
      {"cmd", "SET_ACTIVITY"},
      {"nonce", nonce},
  }
      .dump();
}

}  // namespace velto::presence
