#pragma once
// What a page may ask of the credential bridge, checked before anything reaches the store: three
// operations on the interface's two secrets, with values of bounded size.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace velto {

// The only secrets a page may touch, in the order a load reports them.
inline constexpr std::array<std::string_view, 2> secret_names{"secretKey", "autoLoginPassword"};

// In UTF-8 bytes. A secret key or a password is far smaller; a keyring is no place for documents.
inline constexpr std::size_t max_secret_bytes = 4096;

struct LoadSecrets {};
struct StoreSecret {
  std::string name;
  std::string value;
};
struct RemoveSecret {
  std::string name;
};
struct RefusedRequest {
  std::string reason;  // told to the page; never quotes what it sent
};

using CredentialRequest = std::variant<LoadSecrets, StoreSecret, RemoveSecret, RefusedRequest>;

// `message` is what the page posted, as JSON text: {"op":"load"}, {"op":"set","name":N,"value":V}
// or {"op":"remove","name":N}, with nothing else in it.
CredentialRequest parse_credential_request(std::string_view message);

}  // namespace velto
